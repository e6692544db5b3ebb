/*
 * Tests ZPRPropBlockCache against a small table of Box declarations: key-path props with a shared
 * default slot, an event prop, and two faulty declarations. Each test sets props through the
 * fixture's cache and then reads the boxes directly or checks the events the sources recorded. The
 * sources reach the declarations and the sent-event list through the fixture, so every block the
 * cache builds reports into that fixture.
 */
#include "Zephra/Views/ZPRPropBlockCache.h"

#include "Zephra/Base/Logging/ZPRCapturedLog.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zephra {
namespace {

// Targets of a component that declares its props on Box; Plain is a target of another class,
// which answers none of Box's getters and setters.
struct Node {
    virtual ~Node() = default;
    int64_t tag = 0;
};

struct Box : Node {
    double alpha = 1;
    // The offset starts away from zero, so a default read from the box can be told apart from a
    // zero-filled slot.
    CGSize offset { 0, -3 };
    ZPRDirectEventBlock onPress;
};

// A Plain target fails the dynamic_cast to Box, so asConcrete gives null and the key-path blocks
// can neither read it nor set it.
struct Plain : Node { };

dynamic props(std::initializer_list<std::pair<std::string, dynamic>> entries)
{
    dynamic object = dynamic::object();
    for (const auto& [key, value] : entries)
        object.insert(key, value);
    return object;
}

struct SentEvent {
    std::string propName;
    int64_t tag;
    dynamic body;
};

ZPRPropDeclarations<Node> boxDeclarations()
{
    ZPRPropDeclarations<Node> declarations;
    declarations.push_back(ZPRKeyPathProp<Node, Box, double>(
        "opacity", "CGFloat", "alpha", [](Box& box) { return box.alpha; }, [](Box& box, double alpha) { box.alpha = alpha; }));
    declarations.push_back(ZPRKeyPathProp<Node, Box, CGSize>(
        "shadowOffset", "CGSize", "layer.shadowOffset", [](Box& box) { return box.offset; }, [](Box& box, CGSize size) { box.offset = size; }));
    declarations.push_back(ZPREventProp<Node, Box>(
        "onPress", kZPRBubblingEventType, "", [](Box& box, ZPRDirectEventBlock block) { box.onPress = std::move(block); }));
    // A type without a conversion, and one whose conversion gives another type than its setter takes.
    declarations.push_back(ZPRKeyPathProp<Node, Box, double>(
        "mystery", "Mystery", "alpha", [](Box& box) { return box.alpha; }, [](Box& box, double alpha) { box.alpha = alpha; }));
    // The NSString conversion does not produce the double the setter takes, so makeBlock returns
    // null and the cache logs an error that names the prop.
    declarations.push_back(ZPRKeyPathProp<Node, Box, double>(
        "mismatched", "NSString", "alpha", [](Box& box) { return box.alpha; }, [](Box& box, double alpha) { box.alpha = alpha; }));
    return declarations;
}

class PropBlockCacheTest : public ::testing::Test {
protected:
    ZPRPropBlockCache<Node>::Sources sources()
    {
        ZPRPropBlockCache<Node>::Sources sources;
        sources.findDeclaration = [this](std::string_view name) { return ZPRFindPropDeclaration(m_declarations, name); };
        sources.events.tagOf = [](const Node& node) { return node.tag; };
        sources.events.send = [this](const std::string& propName, int64_t tag, const dynamic& body) {
            m_sent.push_back({ propName, tag, body });
        };
        return sources;
    }

    // m_cache is declared last, so it is built after the members its sources reach through this
    // and destroyed before them.
    ZPRPropDeclarations<Node> m_declarations = boxDeclarations();
    std::vector<SentEvent> m_sent;
    ZPRPropBlockCache<Node> m_cache { sources() };
};

// Each step sets props on one of two boxes of the same component; alpha and offset are read
// after the step.
TEST_F(PropBlockCacheTest, DefaultSlotRules)
{
    struct Step {
        const char* name;
        size_t box;
        dynamic props;
        double alpha;
        CGSize offset;
    };
    auto first = std::make_shared<Box>();
    auto second = std::make_shared<Box>();
    second->alpha = 0.25;
    second->offset = { 7, 7 };
    const std::shared_ptr<Box> boxes[] = { first, second };
    // The trace runs as follows. Step 1 finds the slot empty and changes nothing. Step 2 fills the
    // slot from the first box (1, {0, -3}) before setting the new values. Step 3 puts those values
    // back. Step 4 leaves the slot as it is, so 0.25 and {7, 7} are never read. Step 5 therefore
    // restores 1 and {0, -3}.
    const Step steps[] = {
        { "null before any value leaves the box alone", 0, props({{ "opacity", nullptr }, { "shadowOffset", nullptr }}), 1, { 0, -3 } },
        { "a value is set", 0, props({{ "opacity", 0.5 }, { "shadowOffset", props({ { "width", 2 }, { "height", 4 } }) }}), 0.5, { 2, 4 } },
        { "null restores what the box had first", 0, props({{ "opacity", nullptr }, { "shadowOffset", nullptr }}), 1, { 0, -3 } },
        { "another box: a value is set", 1, props({{ "opacity", 0.75 }, { "shadowOffset", props({ { "width", 1 }, { "height", 1 } }) }}), 0.75,
            { 1, 1 } },
        // The default was read once for the component, from the first box.
        { "another box: null gives the component's default", 1, props({{ "opacity", nullptr }, { "shadowOffset", nullptr }}), 1, { 0, -3 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        m_cache.setProps(step.props, boxes[step.box]);
        EXPECT_EQ(boxes[step.box]->alpha, step.alpha);
        EXPECT_EQ(boxes[step.box]->offset, step.offset);
    }
}

TEST_F(PropBlockCacheTest, TargetOfAnotherClassFillsTheSlotWithZero)
{
    auto plain = std::make_shared<Plain>();
    // The slot is filled with Value {} (0) from the unreadable Plain. The set is skipped, so the
    // later null on the box restores 0 instead of the box's 1.
    m_cache.setProps(props({{ "opacity", 0.5 }}), plain);
    auto box = std::make_shared<Box>();
    m_cache.setProps(props({{ "opacity", 0.5 }}), box);
    m_cache.setProps(props({{ "opacity", nullptr }}), box);
    EXPECT_EQ(box->alpha, 0);
}

TEST_F(PropBlockCacheTest, UndeclaredPropsAndNullTargetsAreIgnored)
{
    ZPRCapturedLog log;
    auto box = std::make_shared<Box>();
    // "width" has no declaration, so its block does nothing and logs nothing. The null target
    // below returns before any block runs.
    m_cache.setProps(props({{ "width", 10 }, { "opacity", 0.5 }}), box);
    m_cache.setProps(props({{ "opacity", 0.1 }}), nullptr);
    EXPECT_EQ(box->alpha, 0.5);
    EXPECT_EQ(log.count(ZPRLogLevelError), 0u);
}

TEST_F(PropBlockCacheTest, MissingConversionIsReportedOnceAndIgnored)
{
    ZPRCapturedLog log;
    auto box = std::make_shared<Box>();
    // After the first pass both faulty names are cached as do-nothing blocks, so three passes
    // still log only two errors.
    for (int i = 0; i < 3; ++i)
        m_cache.setProps(props({{ "mystery", 0.5 }, { "mismatched", "0.5" }}), box);
    // Neither faulty prop touched alpha, so it keeps its initial 1.
    EXPECT_EQ(box->alpha, 1);
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "No +[ZPRConvert Mystery:] function found.");
    EXPECT_NE(entries[1].message.find("mismatched"), std::string::npos);
}

TEST_F(PropBlockCacheTest, EventPropMakesAndClearsAHandlerThatHoldsItsTargetWeakly)
{
    auto box = std::make_shared<Box>();
    box->tag = 42;
    // A true value installs a handler that sends the prop name, the box's tag and the body through
    // the sources.
    m_cache.setProps(props({{ "onPress", true }}), box);
    ASSERT_TRUE(box->onPress);
    box->onPress(props({{ "x", 1 }}));
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].propName, "onPress");
    EXPECT_EQ(m_sent[0].tag, 42);
    EXPECT_EQ(m_sent[0].body, props({{ "x", 1 }}));

    // Both false and null must clear a handler that was just installed.
    for (const dynamic& off : { dynamic(false), dynamic(nullptr) }) {
        m_cache.setProps(props({{ "onPress", true }}), box);
        m_cache.setProps(props({{ "onPress", off }}), box);
        EXPECT_FALSE(box->onPress) << toJson(off);
    }

    m_cache.setProps(props({{ "onPress", true }}), box);
    ZPRDirectEventBlock handler = box->onPress;
    // The handler holds the box only weakly, so once the box is released it cannot lock it and
    // sends nothing, and the count stays at 1.
    box.reset();
    handler(dynamic::object());
    EXPECT_EQ(m_sent.size(), 1u);
}

} // namespace
} // namespace zephra

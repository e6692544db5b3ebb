/*
 * Tests the observer coordinator with JournalObserver instances that append lines prefixed by
 * their name to one shared journal, so each test compares the journal with the exact order of
 * notifications it expects. The first test covers duplicate adds, removal and weak holding. The
 * second covers offering the mounting block until the first observer accepts it.
 */
#include "Zephra/Modules/ZPRUIManagerObserverCoordinator.h"

#include "Zephra/Modules/ZPRUIManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

// Records its notifications into a shared journal, prefixed by its name.
class JournalObserver : public ZPRUIManagerObserver {
public:
    JournalObserver(std::string name, std::vector<std::string>& journal, bool takesMounting = false)
        : m_name(std::move(name))
        , m_journal(journal)
        , m_takesMounting(takesMounting)
    {
    }
    void uiManagerWillPerformLayout(ZPRUIManager&) override { m_journal.push_back(m_name + " willLayout"); }
    void uiManagerDidPerformMounting(ZPRUIManager&) override { m_journal.push_back(m_name + " didMount"); }
    bool uiManagerPerformMountingWithBlock(ZPRUIManager&, const ZPRUIManagerMountingBlock& block) override
    {
        m_journal.push_back(m_name + " offered");
        // An observer that takes mounting runs the block itself at once, so "mounted" follows its
        // "offered" line in the journal.
        if (m_takesMounting)
            block();
        return m_takesMounting;
    }

private:
    std::string m_name;
    // Held by reference: each test declares its journal before its observers, so the journal
    // outlives them.
    std::vector<std::string>& m_journal;
    bool m_takesMounting;
};

// The coordinator only passes the UI manager on; one that was never set up will do.
ZPRUIManager& someManager()
{
    // Built once and shared by every test, and only passed through to the observers, which never
    // touch it.
    static const std::shared_ptr<ZPRUIManager> s_manager = std::make_shared<ZPRUIManager>();
    return *s_manager;
}

TEST(UIManagerObserverCoordinator, ObserversAreHeldWeaklyAddedOnceAndRemovable)
{
    std::vector<std::string> journal;
    ZPRUIManagerObserverCoordinator coordinator;
    auto a = std::make_shared<JournalObserver>("a", journal);
    auto b = std::make_shared<JournalObserver>("b", journal);
    coordinator.addObserver(a);
    // The second add finds a already listed and adds nothing, so a writes a single line.
    coordinator.addObserver(a);
    coordinator.addObserver(b);
    coordinator.uiManagerWillPerformLayout(someManager());
    EXPECT_EQ(journal, (std::vector<std::string> { "a willLayout", "b willLayout" }));

    journal.clear();
    // After removing a, only b is left to hear the next notification.
    coordinator.removeObserver(a);
    coordinator.uiManagerWillPerformLayout(someManager());
    EXPECT_EQ(journal, (std::vector<std::string> { "b willLayout" }));

    journal.clear();
    // Dropping the only strong reference expires b's entry, and a was removed, so neither
    // notification writes anything.
    b.reset();
    coordinator.uiManagerWillPerformLayout(someManager());
    // An observer with no override of an operation is simply skipped.
    coordinator.uiManagerDidPerformLayout(someManager());
    EXPECT_TRUE(journal.empty());
}

TEST(UIManagerObserverCoordinator, MountingIsTakenOverByTheFirstObserverThatAccepts)
{
    std::vector<std::string> journal;
    ZPRUIManagerObserverCoordinator coordinator;
    auto declines = std::make_shared<JournalObserver>("declines", journal);
    auto takes = std::make_shared<JournalObserver>("takes", journal, true);
    auto later = std::make_shared<JournalObserver>("later", journal, true);
    coordinator.addObserver(declines);
    // Only declines is listed and it declines, so the result is false and the block never runs.
    EXPECT_FALSE(coordinator.uiManagerPerformMountingWithBlock(someManager(), [&] { journal.push_back("mounted"); }));

    coordinator.addObserver(takes);
    coordinator.addObserver(later);
    EXPECT_TRUE(coordinator.uiManagerPerformMountingWithBlock(someManager(), [&] { journal.push_back("mounted"); }));
    // declines is asked once per offer, so it appears twice. takes accepts and runs the block, so
    // later is never asked and "mounted" appears once.
    EXPECT_EQ(journal, (std::vector<std::string> { "declines offered", "declines offered", "takes offered", "mounted" }));
}

} // namespace
} // namespace zephra

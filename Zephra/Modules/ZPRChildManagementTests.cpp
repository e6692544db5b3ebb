/*
 * Exercises ZPRChildManagement through a minimal node type and adaptor, TinyNode and TinyOps, so
 * that moves, additions, removals, purges and refusals can be checked directly on plain vectors.
 * Each case builds a fresh Tree: container tag 1 holding the given children, plus registered free
 * nodes that have no parent. The tests call manageChildren, setChildren or purge, then compare the
 * container's child tags, the parent links, the invalidated flags and which tags are left in the
 * registry. A refused request must leave all three of them exactly as they were.
 */
#include "Zephra/Modules/ZPRChildManagement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephra {
namespace {

// The smallest node the algorithms accept: a tag, children and a weak parent.
struct TinyNode : std::enable_shared_from_this<TinyNode> {
    explicit TinyNode(int64_t tag)
        : tag(tag)
    {
    }
    int64_t tag;
    std::vector<std::shared_ptr<TinyNode>> children;
    std::weak_ptr<TinyNode> parent;
    // TinyOps::invalidate sets this flag, which lets the tests see which nodes a purge reached.
    bool invalidated = false;
};

std::shared_ptr<TinyNode> node(int64_t tag)
{
    return std::make_shared<TinyNode>(tag);
}

struct TinyOps {
    using Node = TinyNode;
    static std::vector<std::shared_ptr<TinyNode>> children(const TinyNode& node) { return node.children; }
    static std::shared_ptr<TinyNode> parent(const TinyNode& node) { return node.parent.lock(); }
    // ASSERT_LE fails the test and returns from insert, so an index past the end is reported and
    // nothing is inserted.
    static void insert(TinyNode& container, const std::shared_ptr<TinyNode>& child, size_t index)
    {
        // Like a real tree, an index past the end is a programming error.
        ASSERT_LE(index, container.children.size());
        container.children.insert(container.children.begin() + static_cast<std::ptrdiff_t>(index), child);
        // weak_from_this needs the container to be owned by a shared_ptr, which holds because
        // every node comes from node(). Keeping the parent link weak means a parent and child do
        // not keep each other alive.
        child->parent = container.weak_from_this();
    }
    static void remove(TinyNode& container, const std::shared_ptr<TinyNode>& child)
    {
        std::erase(container.children, child);
        child->parent.reset();
    }
    // A tag of 0 stands for an untagged node, which the purge test uses to stop the walk down a
    // subtree.
    static std::optional<int64_t> tag(const TinyNode& node) { return node.tag ? std::optional<int64_t>(node.tag) : std::nullopt; }
    static void invalidate(TinyNode& node) { node.invalidated = true; }
};

using Management = ZPRChildManagement<TinyOps>;

// A registry with a container (tag 1) holding the given children, and free nodes for the rest.
class Tree {
public:
    // Free nodes are registered without a parent; children are registered and then inserted into
    // container 1 at 0, 1, 2, and so on.
    explicit Tree(std::vector<int64_t> children, std::vector<int64_t> free = {})
    {
        registry[1] = node(1);
        for (int64_t tag : free)
            registry[tag] = node(tag);
        size_t index = 0;
        for (int64_t tag : children) {
            registry[tag] = node(tag);
            TinyOps::insert(*registry[1], registry[tag], index++);
        }
    }

    // Uses registry.at, so asking about a tag that is not registered throws instead of returning
    // an empty list.
    std::vector<int64_t> childTags(int64_t tag = 1) const
    {
        std::vector<int64_t> tags;
        for (const auto& child : registry.at(tag)->children)
            tags.push_back(child->tag);
        return tags;
    }

    Management::Registry registry;
};

TEST(ChildManagement, ManageChildrenMovesAddsAndRemoves)
{
    // Each ZPRChildChanges is written in field order: moveFrom, moveTo, addTags, addAt, removeAt.
    // In "swap by moves", both children leave, insertions becomes {0:3, 1:2}, and inserting in
    // ascending order gives [3, 2]. In "later entry…", 2 moves to 0 and is then replaced by 9 at
    // 0, so 2 is never put back: it stays registered but has no parent.
    static const struct {
        const char* name;
        std::vector<int64_t> children;
        ZPRChildChanges changes;
        std::vector<int64_t> expected;
        std::vector<int64_t> purged;
    } cases[] = {
        // Removing A leaves [B, C]; X goes to 0, then A to 2.
        { "move and add", { 2, 3, 4 }, { { 0 }, { 2 }, { 9 }, { 0 }, {} }, { 9, 3, 2, 4 }, {} },
        { "remove two", { 2, 3, 4 }, { {}, {}, {}, {}, { 2, 0 } }, { 3 }, { 4, 2 } },
        { "remove and add at the freed place", { 2, 3 }, { {}, {}, { 9 }, { 1 }, { 1 } }, { 2, 9 }, { 3 } },
        { "swap by moves", { 2, 3 }, { { 0, 1 }, { 1, 0 }, {}, {}, {} }, { 3, 2 }, {} },
        { "removal on a container without children", {}, { {}, {}, {}, {}, { 2 } }, {}, {} },
        { "unknown added tag is skipped", { 2 }, { {}, {}, { 77 }, { 0 }, {} }, { 2 }, {} },
        { "later entry for an index replaces the earlier", { 2, 3 }, { { 0 }, { 0 }, { 9 }, { 0 }, {} }, { 9, 3 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh tree, with node 9 available to add.
        Tree tree(c.children, { 9 });
        ZPRChildManagementError error = Management::manageChildren(tree.registry, 1, c.changes);
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(tree.childTags(), c.expected);
        for (int64_t tag : c.purged)
            EXPECT_FALSE(tree.registry.contains(tag)) << tag;
        // Every child that ends up in the container must point back to it and must not have been
        // purged.
        for (int64_t tag : tree.childTags()) {
            EXPECT_EQ(tree.registry.at(tag)->parent.lock(), tree.registry.at(1));
            EXPECT_FALSE(tree.registry.at(tag)->invalidated);
        }
    }
}

// A refused request is reported and changes nothing: children, parents and registry stay.
TEST(ChildManagement, BadRequestsAreRefusedWholeAndChangeNothing)
{
    // Every message is matched as a substring of the error. For "insertion past the end", three
    // children stay, so index 4 is greater than 3. For "moved child also added", 2 passes the
    // parent check because it is being moved, then matches the moved list and is counted as added
    // twice.
    static const struct {
        const char* name;
        ZPRChildChanges changes;
        std::string message;
    } cases[] = {
        { "move lists of different lengths", { { 0, 1 }, { 1 }, {}, {}, {} }, "moveFromIndices has 2 entries but moveToIndices has 1" },
        { "add lists of different lengths", { {}, {}, { 9 }, {}, {} }, "addChildZephraTags has 1 entries but addAtIndices has 0" },
        { "removal past the end", { {}, {}, {}, {}, { 3 } }, "removedChildren count (0) was not what we expected (1)" },
        { "removal with a bad index", { {}, {}, {}, {}, { -1 } }, "removedChildren count (0) was not what we expected (1)" },
        { "move from past the end", { { 5 }, { 0 }, {}, {}, {} }, "removedChildren count (0) was not what we expected (1)" },
        { "child removed twice", { {}, {}, {}, {}, { 0, 0 } }, "is removed or moved twice" },
        { "child removed and moved", { { 1 }, { 0 }, {}, {}, { 1 } }, "is removed or moved twice" },
        { "insertion past the end", { {}, {}, { 9 }, { 4 }, {} }, "index 4 is past the end of view #1's 3 children" },
        { "fractional destination", { {}, {}, { 9 }, { 0.5 }, {} }, "addAtIndices holds 0.5, which is not an index" },
        { "child with another parent", { {}, {}, { 10 }, { 0 }, {} }, "view #10 already has a parent, view #9" },
        { "child already in the container", { {}, {}, { 2 }, { 0 }, {} }, "view #2 already has a parent, view #1" },
        { "container into itself", { {}, {}, { 1 }, { 0 }, {} }, "view #1 cannot be put inside view #1, which it contains" },
        { "child added twice", { {}, {}, { 9, 9 }, { 0, 1 }, {} }, "view #9 is added twice" },
        { "moved child also added", { { 0 }, { 0 }, { 2 }, { 1 }, {} }, "view #2 is added twice" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree({ 2, 3, 4 }, { 9, 10 });
        // Node 10 is given parent 9 so that adding 10 can be refused as a child that already has
        // another parent.
        TinyOps::insert(*tree.registry[9], tree.registry[10], 0);
        ZPRChildManagementError error = Management::manageChildren(tree.registry, 1, c.changes);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(c.message), std::string::npos) << *error;
        EXPECT_EQ(tree.childTags(), (std::vector<int64_t> { 2, 3, 4 }));
        EXPECT_EQ(tree.childTags(9), (std::vector<int64_t> { 10 }));
        // Six entries (1, 2, 3, 4, 9, 10) show that nothing was purged.
        EXPECT_EQ(tree.registry.size(), 6u);
        for (int64_t tag : { 2, 3, 4 })
            EXPECT_EQ(tree.registry.at(tag)->parent.lock(), tree.registry.at(1));
    }
}

// Putting an ancestor of the container into it would make a cycle, even when that ancestor has no
// parent of its own.
TEST(ChildManagement, AnAncestorCannotBecomeAChild)
{
    Tree tree({ 2 });
    // This builds the chain 1 → 2 → 5. Node 1 has no parent, so only the walk up from container 5
    // through 2 to 1 catches the cycle.
    TinyOps::insert(*tree.registry[2], tree.registry[5] = node(5), 0);
    ZPRChildManagementError error = Management::manageChildren(tree.registry, 5, { {}, {}, { 1 }, { 0 }, {} });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("view #1 cannot be put inside view #5"), std::string::npos) << *error;
    EXPECT_TRUE(tree.registry[5]->children.empty());
    // setChildren runs the same ancestor check and refuses in the same way.
    EXPECT_EQ(Management::setChildren(tree.registry, 5, { 1 }).has_value(), true);
    EXPECT_TRUE(tree.registry[5]->children.empty());
}

TEST(ChildManagement, PurgeInvalidatesTheSubtreeInPreOrderAndStopsAtUntaggedNodes)
{
    Tree tree({ 2 });
    auto& registry = tree.registry;
    registry[3] = node(3);
    TinyOps::insert(*registry[2], registry[3], 0);
    // An untagged node hides its subtree from the purge.
    auto untagged = node(0);
    // Pushing directly onto the vector skips insert, so the untagged node gets no parent link; the
    // purge only reads children and never reads parents.
    registry[2]->children.push_back(untagged);
    auto hidden = node(6);
    untagged->children.push_back(hidden);
    registry[6] = hidden;

    auto removed = registry[2];
    // The purge invalidates and unregisters 2, then 3, then stops at the untagged node, so 6
    // beneath it is left alone. The purge does not detach children, which is why
    // removed->children[0] is still node 3.
    Management::purge(registry, { removed });
    EXPECT_FALSE(registry.contains(2));
    EXPECT_FALSE(registry.contains(3));
    EXPECT_TRUE(removed->invalidated);
    EXPECT_TRUE(removed->children[0]->invalidated);
    EXPECT_FALSE(untagged->invalidated);
    EXPECT_TRUE(registry.contains(6));
    EXPECT_FALSE(hidden->invalidated);
}

TEST(ChildManagement, SetChildrenSkipsUnknownTagsWithoutGaps)
{
    Tree tree({}, { 2, 3 });
    // Tag 404 is not registered, so 3 goes to index 1 instead of 2.
    EXPECT_EQ(Management::setChildren(tree.registry, 1, { 2, 404, 3 }), std::nullopt);
    EXPECT_EQ(tree.childTags(), (std::vector<int64_t> { 2, 3 }));

    Tree unknownContainer({}, { 2 });
    // A missing container is refused before any insertion, so 2 keeps no parent.
    EXPECT_TRUE(Management::setChildren(unknownContainer.registry, 404, { 2 }).has_value());
    EXPECT_EQ(unknownContainer.registry.at(2)->parent.lock(), nullptr);
}

// The removed children go through the remover given (the native tree animates them away) rather
// than removeZephraSubview, and are still purged.
TEST(ChildManagement, RemoverTakesThePermanentlyRemovedChildren)
{
    Tree tree({ 2, 3, 4 });
    std::vector<int64_t> handed;
    auto remover = [&](TinyNode& container, const std::vector<std::shared_ptr<TinyNode>>& removed) {
        EXPECT_EQ(container.tag, 1);
        for (const auto& child : removed)
            handed.push_back(child->tag);
    };
    // This moves index 2 (node 4) to 0 and removes index 1 (node 3). Only 4 is taken out by
    // Ops::remove, then 3 is purged and 4 is inserted at 0.
    EXPECT_EQ(Management::manageChildren(tree.registry, 1, { { 2 }, { 0 }, {}, {}, { 1 } }, remover), std::nullopt);
    EXPECT_EQ(handed, (std::vector<int64_t> { 3 }));
    // The remover left 3 in place: the move still put 4 first.
    EXPECT_EQ(tree.childTags(), (std::vector<int64_t> { 4, 2, 3 }));
    EXPECT_FALSE(tree.registry.contains(3));
}

} // namespace
} // namespace zephra

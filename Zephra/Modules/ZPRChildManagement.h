#pragma once

// The child-management steps of the UI manager, written once for both of its trees: the shadow
// tree on the shadow queue and the native view tree on the main queue. Each runs on a registry
// (tag -> node) through an adaptor type that says how a node's children are read and changed:
//
//     struct Ops {
//         using Node = ...;
//         static std::vector<std::shared_ptr<Node>> children(const Node&);   // ordered
//         static std::shared_ptr<Node> parent(const Node&);
//         static void insert(Node& container, const std::shared_ptr<Node>& child, size_t index);
//         static void remove(Node& container, const std::shared_ptr<Node>& child);
//         static std::optional<int64_t> tag(const Node&);                   // none: untagged
//         static void invalidate(Node&);                                     // ends the node's work
//     };
//
// A request that would break a tree (index lists of different lengths, an index past the end, a
// child that already has another parent, a move that would put a node inside itself) is refused as
// a whole with a clear error and changes nothing, so the two trees, which see the same requests,
// never drift apart and nothing crashes.
//
// Threading: on the queue of the registry's tree; nothing here locks.

#include "Zephra/Base/Logging/ZPRLog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zephra {

// What the script asks of one container: indices are positions before any change, tags are the
// script's view tags.
struct ZPRChildChanges {
    std::vector<double> moveFromIndices;
    std::vector<double> moveToIndices;
    std::vector<double> addChildZephraTags;
    std::vector<double> addAtIndices;
    std::vector<double> removeAtIndices;
};

// The message of a refused request, or none when it was carried out.
using ZPRChildManagementError = std::optional<std::string>;

// A finite non-negative integer from the script, or none.
inline std::optional<int64_t> ZPRIntegerFromScript(double value)
{
    constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53
    if (!std::isfinite(value) || value < 0 || value > kLargestExactInteger || std::trunc(value) != value)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

template <typename Ops>
class ZPRChildManagement {
public:
    using Node = typename Ops::Node;
    using NodePtr = std::shared_ptr<Node>;
    using Registry = std::unordered_map<int64_t, NodePtr>;
    // Removes a permanently removed child from its container; by default removeZephraSubview.
    using Remover = std::function<void(Node& container, const std::vector<NodePtr>& removed)>;

    // What manageChildren will do, worked out against the tree before any change.
    struct Plan {
        NodePtr container;
        std::vector<NodePtr> removed; // permanently, in removeAtIndices order
        std::vector<NodePtr> moved; // temporarily, in moveFromIndices order
        std::map<size_t, NodePtr> insertions; // destination index -> child, ascending
    };

    // For each child, in pre-order down its subtree (stopping at untagged nodes): invalidates the
    // node and drops its tag from the registry.
    static void purge(Registry& registry, const std::vector<NodePtr>& children)
    {
        for (const NodePtr& child : children)
            purgeSubtree(registry, child);
    }

    // Inserts the registered children of the tags at 0, 1, 2, ... (a tag the registry does not hold
    // leaves no gap). A tag whose node already has a parent, or is the container or one of its
    // ancestors, is refused: the whole request then changes nothing.
    static ZPRChildManagementError setChildren(Registry& registry, int64_t containerTag, const std::vector<double>& tags)
    {
        NodePtr container = lookUp(registry, containerTag);
        if (!container)
            return ZPRFormat("setChildren: there is no view with tag #%lld", static_cast<long long>(containerTag));
        std::vector<NodePtr> children;
        std::set<const Node*> seen;
        for (double tag : tags) {
            NodePtr child = lookUpScriptTag(registry, tag);
            if (!child)
                continue;
            if (auto error = checkAdoptable(container, child, {}, "setChildren"))
                return error;
            if (!seen.insert(child.get()).second)
                return ZPRFormat("setChildren: view #%lld is given twice", static_cast<long long>(tag));
            children.push_back(std::move(child));
        }
        size_t index = 0;
        for (const NodePtr& child : children)
            Ops::insert(*container, child, index++);
        return std::nullopt;
    }

    // Works out a manageChildren request against the tree as it stands, or says why it is refused.
    static std::pair<std::optional<Plan>, ZPRChildManagementError> plan(const Registry& registry, int64_t containerTag,
        const ZPRChildChanges& changes)
    {
        auto refuse = [](std::string message) { return std::pair<std::optional<Plan>, ZPRChildManagementError> { std::nullopt, std::move(message) }; };
        Plan plan;
        plan.container = lookUp(registry, containerTag);
        if (!plan.container)
            return refuse(ZPRFormat("manageChildren: there is no view with tag #%lld", static_cast<long long>(containerTag)));
        if (changes.moveFromIndices.size() != changes.moveToIndices.size())
            return refuse(ZPRFormat("manageChildren: moveFromIndices has %zu entries but moveToIndices has %zu",
                changes.moveFromIndices.size(), changes.moveToIndices.size()));
        if (changes.addChildZephraTags.size() != changes.addAtIndices.size())
            return refuse(ZPRFormat("manageChildren: addChildZephraTags has %zu entries but addAtIndices has %zu",
                changes.addChildZephraTags.size(), changes.addAtIndices.size()));

        // 1. Removals use the indices before any change.
        const std::vector<NodePtr> children = Ops::children(*plan.container);
        auto removed = childrenAtIndices(children, changes.removeAtIndices);
        if (!removed.first)
            return refuse(std::move(*removed.second));
        auto moved = childrenAtIndices(children, changes.moveFromIndices);
        if (!moved.first)
            return refuse(std::move(*moved.second));
        plan.removed = std::move(*removed.first);
        plan.moved = std::move(*moved.first);
        std::set<const Node*> leaving;
        for (const auto* list : { &plan.removed, &plan.moved }) {
            for (const NodePtr& child : *list) {
                if (!leaving.insert(child.get()).second)
                    return refuse(ZPRFormat("manageChildren: the child #%lld of view #%lld is removed or moved twice",
                        static_cast<long long>(Ops::tag(*child).value_or(-1)), static_cast<long long>(containerTag)));
            }
        }

        // 5. Destination index -> child: the moved children first, then the added ones; a later
        // entry for an index replaces an earlier one.
        for (size_t i = 0; i < plan.moved.size(); ++i) {
            auto index = ZPRIntegerFromScript(changes.moveToIndices[i]);
            if (!index)
                return refuse(ZPRFormat("manageChildren: moveToIndices holds %g, which is not an index", changes.moveToIndices[i]));
            plan.insertions[static_cast<size_t>(*index)] = plan.moved[i];
        }
        std::set<const Node*> added;
        for (size_t i = 0; i < changes.addChildZephraTags.size(); ++i) {
            NodePtr child = lookUpScriptTag(registry, changes.addChildZephraTags[i]);
            // A permanently removed child is purged before the additions and so counts as absent.
            if (!child || std::find(plan.removed.begin(), plan.removed.end(), child) != plan.removed.end())
                continue;
            if (auto error = checkAdoptable(plan.container, child, plan.moved, "manageChildren"))
                return refuse(std::move(*error));
            if (!added.insert(child.get()).second
                || std::find(plan.moved.begin(), plan.moved.end(), child) != plan.moved.end())
                return refuse(ZPRFormat("manageChildren: view #%g is added twice", changes.addChildZephraTags[i]));
            auto index = ZPRIntegerFromScript(changes.addAtIndices[i]);
            if (!index)
                return refuse(ZPRFormat("manageChildren: addAtIndices holds %g, which is not an index", changes.addAtIndices[i]));
            plan.insertions[static_cast<size_t>(*index)] = std::move(child);
        }

        // 6. Inserted in ascending order, each destination must lie within the list as it is then.
        size_t count = children.size() - plan.removed.size() - plan.moved.size();
        for (const auto& [index, child] : plan.insertions) {
            if (index > count)
                return refuse(ZPRFormat("manageChildren: index %zu is past the end of view #%lld's %zu children", index,
                    static_cast<long long>(containerTag), count));
            ++count;
        }
        return { std::move(plan), std::nullopt };
    }

    // Carries out a plan: removes the removed and moved children, purges the removed ones, then
    // inserts in ascending index order. The remover, when given, takes the removed children out
    // instead of removeZephraSubview (the native tree animates them away).
    static void apply(Registry& registry, const Plan& plan, const Remover& remover = {})
    {
        // 2. The permanently removed children.
        if (remover) {
            remover(*plan.container, plan.removed);
        } else {
            for (const NodePtr& child : plan.removed)
                Ops::remove(*plan.container, child);
        }
        // 3. The moved children.
        for (const NodePtr& child : plan.moved)
            Ops::remove(*plan.container, child);
        // 4. Purge the permanently removed children.
        purge(registry, plan.removed);
        // 6. Insert in ascending order of destination index.
        for (const auto& [index, child] : plan.insertions)
            Ops::insert(*plan.container, child, index);
    }

    // plan() then apply(); the error of a refused request.
    static ZPRChildManagementError manageChildren(Registry& registry, int64_t containerTag, const ZPRChildChanges& changes,
        const Remover& remover = {})
    {
        auto [plan, error] = ZPRChildManagement::plan(registry, containerTag, changes);
        if (plan)
            apply(registry, *plan, remover);
        return error;
    }

private:
    static NodePtr lookUp(const Registry& registry, int64_t tag)
    {
        auto entry = registry.find(tag);
        return entry == registry.end() ? nullptr : entry->second;
    }

    static NodePtr lookUpScriptTag(const Registry& registry, double tag)
    {
        if (!std::isfinite(tag) || std::trunc(tag) != tag || std::fabs(tag) > 9007199254740992.0)
            return nullptr;
        return lookUp(registry, static_cast<int64_t>(tag));
    }

    // The children at the indices, in list order; an index at or past the end (or not an index at
    // all) refuses the request. An empty list, or a container without children, selects nothing.
    static std::pair<std::optional<std::vector<NodePtr>>, ZPRChildManagementError> childrenAtIndices(const std::vector<NodePtr>& children,
        const std::vector<double>& indices)
    {
        std::vector<NodePtr> selected;
        if (indices.empty() || children.empty())
            return { std::move(selected), std::nullopt };
        for (double value : indices) {
            auto index = ZPRIntegerFromScript(value);
            if (index && static_cast<size_t>(*index) < children.size())
                selected.push_back(children[static_cast<size_t>(*index)]);
        }
        if (selected.size() != indices.size())
            return { std::nullopt, ZPRFormat("removedChildren count (%zu) was not what we expected (%zu)", selected.size(), indices.size()) };
        return { std::move(selected), std::nullopt };
    }

    // Refuses a child that has a parent (other than the container, for one of its moved children),
    // or that is the container or one of its ancestors.
    static ZPRChildManagementError checkAdoptable(const NodePtr& container, const NodePtr& child, const std::vector<NodePtr>& moved,
        const char* operation)
    {
        long long childTag = static_cast<long long>(Ops::tag(*child).value_or(-1));
        long long containerTag = static_cast<long long>(Ops::tag(*container).value_or(-1));
        for (NodePtr ancestor = container; ancestor; ancestor = Ops::parent(*ancestor)) {
            if (ancestor == child)
                return ZPRFormat("%s: view #%lld cannot be put inside view #%lld, which it contains", operation, childTag, containerTag);
        }
        NodePtr parent = Ops::parent(*child);
        if (parent && !(parent == container && std::find(moved.begin(), moved.end(), child) != moved.end()))
            return ZPRFormat("%s: view #%lld already has a parent, view #%lld", operation, childTag,
                static_cast<long long>(Ops::tag(*parent).value_or(-1)));
        return std::nullopt;
    }

    static void purgeSubtree(Registry& registry, const NodePtr& node)
    {
        if (!node)
            return;
        std::optional<int64_t> tag = Ops::tag(*node);
        if (!tag)
            return;
        Ops::invalidate(*node);
        registry.erase(*tag);
        for (const NodePtr& child : Ops::children(*node))
            purgeSubtree(registry, child);
    }
};

} // namespace zephra

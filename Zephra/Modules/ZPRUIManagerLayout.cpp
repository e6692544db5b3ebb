// The end of a batch: change records, layout of every root, the layout UI blocks with their
// animations, and the one mounting step that hands every queued UI block to the main queue.

#include "Zephra/Modules/ZPRUIManager.h"

#include "Zephra/Base/Bridge/ZPRBatchedBridge.h"
#include "Zephra/Base/Logging/ZPRLog.h"
#include "Zephra/Modules/ZPRRootTag.h"
#include "Zephra/Modules/ZPRShadowQueue.h"
#include "Zephra/Views/ZPRDynamicObject.h"
#include "Zephra/Views/ZPRLayoutAnimation.h"
#include "Zephra/Views/ZPRLayoutAnimationGroup.h"
#include "Zephra/Views/ZPRLayoutContext.h"
#include "Zephra/Views/ZPRRootShadowView.h"
#include "Zephra/Views/ZPRSurfaceRootShadowView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ViewAnimation.h"

#include <exception>

namespace zephra {

namespace {

// Counts the completions of one group of animations and calls the group's script callback once,
// with the finished flag of the completion that brought the count to its end.
std::function<void(bool)> countedCompletion(size_t expected, std::shared_ptr<ZPRResponseSenderBlock> callback)
{
    // The count lives in shared storage, so every copy of the returned function, one per
    // animation, decrements the same number.
    auto remaining = std::make_shared<size_t>(expected);
    return [remaining, callback = std::move(callback)](bool finished) {
        // A call after the count has reached zero returns here without decrementing, so it never
        // wraps. With expected 3, the third call takes it from 1 to 0 and goes on to the callback.
        if (*remaining == 0 || --*remaining > 0)
            return;
        // The callback object can be shared by several counted groups, such as a layout pass and a
        // removal under one animation group. The first group to finish moves the function out and
        // empties it, so the others find it empty and the script hears only once.
        if (callback && *callback) {
            ZPRResponseSenderBlock call = std::move(*callback);
            *callback = nullptr;
            call({ finished });
        }
    };
}

enum class AnimatedProperty { ScaleXY, ScaleX, ScaleY, Opacity, Unsupported };

AnimatedProperty animatedProperty(const ZPRLayoutAnimation& animation)
{
    // An absent property reads as the empty string, which matches no name and is logged as
    // unsupported.
    const std::string property = animation.property().value_or("");
    if (property == "scaleXY")
        return AnimatedProperty::ScaleXY;
    if (property == "scaleX")
        return AnimatedProperty::ScaleX;
    if (property == "scaleY")
        return AnimatedProperty::ScaleY;
    if (property == "opacity")
        return AnimatedProperty::Opacity;
    ZPRLogError("Unsupported layout animation createConfig property %s", property.c_str());
    return AnimatedProperty::Unsupported;
}

} // namespace

void ZPRUIManager::batchDidComplete()
{
    ZPRAssertShadowQueue();
    layoutAndMount();
}

void ZPRUIManager::setNeedsLayout()
{
    ZPRAssertShadowQueue();
    // A batch under way, or the bundle still loading, ends in a batch end that covers this.
    if (auto* bridge = dynamic_cast<ZPRBatchedBridge*>(this->bridge().get())) {
        if (bridge->isBatchActive() || bridge->isLoading())
            return;
    }
    layoutAndMount();
}

// The change records are queued before the layout blocks, so on the main queue native views
// receive their props and children notices before their new frames.
void ZPRUIManager::layoutAndMount()
{
    // 1. The props-changed records.
    dispatchPropsDidChange();
    // 2. The children-changed records.
    dispatchChildrenDidChange();
    // 3.
    m_observerCoordinator->uiManagerWillPerformLayout(*this);
    // 4. Every root in turn, each adding its layout UI block.
    for (int64_t rootTag : std::vector<int64_t>(m_rootViewTags)) {
        // The loop walks a copy of the root tag list, so the list may change during layout without
        // disturbing the iteration.
        std::shared_ptr<ZPRShadowView> root = shadowViewForZephraTag(rootTag);
        // A root with nothing affected gives an empty block, which is not queued.
        if (ZPRUIBlock block = uiBlockWithLayoutUpdateForRootView(root))
            addUIBlock(std::move(block));
    }
    // 5.
    m_observerCoordinator->uiManagerDidPerformLayout(*this);
    // Mounting observers are told after every layout block is queued; any block they add still
    // goes into this flush.
    m_observerCoordinator->uiManagerWillPerformMounting(*this);
    // 6. One mounting step.
    flushUIBlocksWithCompletion([weakSelf = weak_from_this()] {
        // The manager is held weakly; if it has gone by the time the step completes, no
        // didPerformMounting is sent.
        if (auto self = weakSelf.lock())
            self->m_observerCoordinator->uiManagerDidPerformMounting(*self);
    });
}

void ZPRUIManager::dispatchPropsDidChange()
{
    if (m_shadowViewsWithUpdatedProps.empty())
        return;
    // Exchanging empties the member list before any didSetProps runs, so records made meanwhile
    // start a fresh list. The index is cleared with it, so a view can be recorded again.
    std::vector<PendingProps> records = std::exchange(m_shadowViewsWithUpdatedProps, {});
    m_updatedPropsIndex.clear();
    std::vector<std::pair<int64_t, std::vector<std::string>>> namesByTag;
    namesByTag.reserve(records.size());
    for (PendingProps& record : records) {
        std::shared_ptr<ZPRShadowView> view = record.view.lock();
        // A shadow view that has gone since its props changed is skipped and sends nothing to the
        // main queue.
        if (!view)
            continue;
        view->didSetProps(record.names);
        namesByTag.emplace_back(view->zephraTag(), std::move(record.names));
    }
    addUIBlock([namesByTag = std::move(namesByTag)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        for (const auto& [tag, names] : namesByTag) {
            // Tags are looked up again on the main queue, and a native view not yet created or
            // already removed is skipped.
            auto view = registry.find(tag);
            if (view != registry.end())
                didSetProps(*view->second, names);
        }
    });
}

void ZPRUIManager::dispatchChildrenDidChange()
{
    if (m_shadowViewsWithUpdatedChildren.empty())
        return;
    std::vector<std::weak_ptr<ZPRShadowView>> containers = std::exchange(m_shadowViewsWithUpdatedChildren, {});
    m_updatedChildrenIndex.clear();
    std::vector<int64_t> tags;
    tags.reserve(containers.size());
    for (const auto& weakContainer : containers) {
        std::shared_ptr<ZPRShadowView> container = weakContainer.lock();
        // As with props, a container that has gone is skipped.
        if (!container)
            continue;
        container->didUpdateZephraSubviews();
        tags.push_back(container->zephraTag());
    }
    addUIBlock([tags = std::move(tags)](ZPRUIManager&, ZPRNativeViewRegistry& registry) {
        for (int64_t tag : tags) {
            auto view = registry.find(tag);
            if (view != registry.end())
                didUpdateZephraSubviews(*view->second);
        }
    });
}

ZPRUIBlock ZPRUIManager::uiBlockWithLayoutUpdateForRootView(const std::shared_ptr<ZPRShadowView>& rootShadowView)
{
    // 1. Lay the root out, collecting the views whose layout changed.
    ZPRWeakShadowViewSet affected;
    // Only these two root kinds are laid out here. Any other view leaves the set empty, and the
    // root yields no block.
    if (auto* root = dynamic_cast<ZPRRootShadowView*>(rootShadowView.get()))
        root->layoutWithAffectedShadowViews(affected);
    else if (auto* surfaceRoot = dynamic_cast<ZPRSurfaceRootShadowView*>(rootShadowView.get()))
        surfaceRoot->layoutWithAffectedShadowViews(affected);
    std::vector<std::shared_ptr<ZPRShadowView>> views = affected.allObjects();
    if (views.empty())
        return {};

    // 2. A tag and a layout record for each, at the same position.
    ZPRLayoutPass pass;
    // Tags and records are parallel: position i of each describes the same view, and the native
    // block relies on that.
    pass.tags.reserve(views.size());
    pass.records.reserve(views.size());
    for (const auto& view : views) {
        const ZPRLayoutMetrics& metrics = view->layoutMetrics();
        std::shared_ptr<ZPRShadowView> parent = view->zephraSuperview();
        pass.tags.push_back(view->zephraTag());
        // The new-view flags are copied now, on the shadow queue, because the next loop clears
        // them before the native block runs. parentIsNew is false for a view with no parent.
        pass.records.push_back({ metrics.frame, metrics.layoutDirection, view->isNewView(), parent && parent->isNewView(), metrics.displayType });
    }

    // 3. The views are no longer new; layout events; a root's laid-out size for its root view.
    for (const auto& view : views) {
        // Once cleared, the next pass treats this view as an update rather than a creation.
        view->setNewView(false);
        const CGRect frame = view->layoutMetrics().frame;
        if (const ZPRDirectEventBlock& onLayout = view->onLayout()) {
            // A frame of 100 by 50 at 10, 20 sends {layout: {x: 10, y: 20, width: 100, height:
            // 50}}.
            onLayout(dynamic::object("layout", ZPRObjectOf({ { "x", frame.x }, { "y", frame.y }, { "width", frame.width }, { "height", frame.height } })));
        }
        // Only root tags laid out by a plain root shadow view pass their size on; surface roots do
        // not.
        if (ZPRIsRootTag(view->zephraTag()) && dynamic_cast<ZPRRootShadowView*>(view.get())) {
            // The size is taken now and posted on its own to the main queue. There, the content
            // view's superview receives it if it implements intrinsic sizing.
            mainQueue()->async([weakSelf = weak_from_this(), tag = view->zephraTag(), size = CGSize { frame.width, frame.height }] {
                auto self = weakSelf.lock();
                std::shared_ptr<View> rootContentView = self ? self->viewForZephraTag(tag) : nullptr;
                std::shared_ptr<View> rootView = rootContentView ? rootContentView->superview() : nullptr;
                if (auto* sizing = dynamic_cast<ZPRIntrinsicContentSizing*>(rootView.get()))
                    sizing->setIntrinsicContentSize(size);
            });
        }
    }

    // 4. The native side of the pass.
    return [pass = std::move(pass)](ZPRUIManager& manager, ZPRNativeViewRegistry& registry) {
        // The group and callback are read when the block runs on the main queue. A group installed
        // by a configureNextLayoutAnimation block queued earlier in the same flush therefore
        // applies to this pass.
        std::shared_ptr<ZPRLayoutAnimationGroup> group = manager.m_layoutAnimationGroup;
        // The count is one per tag and never zero, since an empty pass returned earlier. With 3
        // tags of which one has no native view, that one counts at once and the callback fires
        // when the other two animations end.
        auto completion = countedCompletion(pass.tags.size(), manager.m_layoutAnimationCallback);
        for (size_t i = 0; i < pass.tags.size(); ++i) {
            const ZPRLayoutRecord& record = pass.records[i];
            auto entry = registry.find(pass.tags[i]);
            if (entry == registry.end()) {
                completion(true);
                continue;
            }
            std::shared_ptr<View> view = entry->second;
            // An existing view takes the updating animation. A new view takes the creating one
            // only when its parent is not new, so a new subtree animates at its top while its
            // inner views just get their frames.
            std::shared_ptr<ZPRLayoutAnimation> updating = group && !record.isNew ? group->updatingLayoutAnimation() : nullptr;
            std::shared_ptr<ZPRLayoutAnimation> creating = group && record.isNew && !record.parentIsNew ? group->creatingLayoutAnimation() : nullptr;

            auto direction = static_cast<UserInterfaceLayoutDirection>(record.layoutDirection);
            // Direction and visibility are written only when they differ from what the view
            // already has.
            if (zephraLayoutDirection(*view) != direction)
                setZephraLayoutDirection(*view, direction);
            bool hidden = record.displayType == ZPRDisplayType::None;
            if (view->isHidden() != hidden)
                view->setHidden(hidden);

            if (creating) {
                // The frame goes on first, so the transform and alpha read next are the ones the
                // view ends with. The start state is set below, and the animation brings the view
                // back to those values.
                zephraSetFrame(*view, record.frame);
                const CATransform3D finalTransform = view->transform();
                const double finalAlpha = view->alpha();
                AnimatedProperty property = animatedProperty(*creating);
                switch (property) {
                case AnimatedProperty::ScaleXY:
                    // A scale of 0 collapses the view for its start state; the other cases
                    // collapse one axis or start fully transparent.
                    view->setTransform(CATransform3D::scale(0, 0, 0));
                    break;
                case AnimatedProperty::ScaleX:
                    view->setTransform(CATransform3D::scale(0, 1, 0));
                    break;
                case AnimatedProperty::ScaleY:
                    view->setTransform(CATransform3D::scale(1, 0, 0));
                    break;
                case AnimatedProperty::Opacity:
                    view->setAlpha(0);
                    break;
                // An unsupported property leaves the start state as it is, and the animation block
                // below changes nothing.
                case AnimatedProperty::Unsupported:
                    break;
                }
                creating->performAnimations(
                    [view, property, finalTransform, finalAlpha] {
                        if (property == AnimatedProperty::Opacity)
                            view->setAlpha(finalAlpha);
                        else if (property != AnimatedProperty::Unsupported)
                            view->setTransform(finalTransform);
                    },
                    completion, manager.viewAnimator());
            } else if (updating) {
                // The frame change itself is what the updating animation animates.
                updating->performAnimations([view, frame = record.frame] { zephraSetFrame(*view, frame); }, completion, manager.viewAnimator());
            } else {
                // With no animation, the frame is set at once and the view counts as finished.
                zephraSetFrame(*view, record.frame);
                completion(true);
            }
        }
        // Clearing limits the group to this pass. The counted completion keeps its own reference
        // to the callback object, so animations still running can still report.
        manager.m_layoutAnimationGroup = nullptr;
        manager.m_layoutAnimationCallback = nullptr;
    };
}

// Views leaving the tree with the deleting animation: each stays where it was, untouchable, until
// its animation ends and takes it away.
void ZPRUIManager::removeChildrenWithAnimation(ZPRUIManager& manager, View& container, const std::vector<std::shared_ptr<View>>& children)
{
    // The removals count as one group against the same callback object as the layout pass.
    std::shared_ptr<ZPRLayoutAnimation> deleting = manager.m_layoutAnimationGroup->deletingLayoutAnimation();
    auto completion = countedCompletion(children.size(), manager.m_layoutAnimationCallback);
    for (const std::shared_ptr<View>& child : children) {
        std::shared_ptr<View> superview = child->superview();
        // The child's place among its superview's subviews is found before removal, so reinserting
        // keeps it at the same stacking position. A child with no superview is not put back.
        size_t index = 0;
        if (superview) {
            const auto& siblings = superview->subviews();
            index = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), child) - siblings.begin());
        }
        removeZephraSubview(container, child);
        // The departing view stays visible but takes no touches while it animates.
        child->setUserInteractionEnabled(false);
        if (superview)
            superview->insertSubview(child, index);
        AnimatedProperty property = animatedProperty(*deleting);
        deleting->performAnimations(
            [child, property] {
                switch (property) {
                case AnimatedProperty::ScaleXY:
                    // The view shrinks to 0.001 of its size on the animated axes.
                    child->setTransform(CATransform3D::scale(0.001, 0.001, 0.001));
                    break;
                case AnimatedProperty::ScaleX:
                    child->setTransform(CATransform3D::scale(0.001, 1, 0.001));
                    break;
                case AnimatedProperty::ScaleY:
                    child->setTransform(CATransform3D::scale(1, 0.001, 0.001));
                    break;
                case AnimatedProperty::Opacity:
                    child->setAlpha(0);
                    break;
                case AnimatedProperty::Unsupported:
                    break;
                }
            },
            [child, completion](bool finished) {
                // The view leaves its superview only when its animation ends, then counts, passing
                // on whether the animation finished.
                child->removeFromSuperview();
                completion(finished);
            },
            manager.viewAnimator());
    }
}

ViewAnimator& ZPRUIManager::viewAnimator()
{
    assertOn(*mainQueue());
    // With no animator set, the shared main animator is used.
    return m_viewAnimator ? *m_viewAnimator : ViewAnimator::main();
}

void ZPRUIManager::setViewAnimator(ViewAnimator* animator)
{
    assertOn(*mainQueue());
    // Stored as a plain pointer; nullptr returns to the main animator.
    m_viewAnimator = animator;
}

void ZPRUIManager::setNextLayoutAnimationGroup(std::shared_ptr<ZPRLayoutAnimationGroup> group)
{
    assertOn(*mainQueue());
    // The warning needs groups on both sides that differ. Replacing a group with an equal one, or
    // setting or clearing with none on one side, is silent.
    if (m_layoutAnimationGroup && group && !(*m_layoutAnimationGroup == *group)) {
        ZPRLogWarn("Warning: Overriding previous layout animation with new one before the first began:\n%s -> %s.",
            m_layoutAnimationGroup->description().c_str(), group->description().c_str());
    }
    m_layoutAnimationGroup = group;
    // The callback is wrapped in its own shared object so the counted completions can share it and
    // the first to finish can empty it for all. A null group clears the callback too.
    m_layoutAnimationCallback = group ? std::make_shared<ZPRResponseSenderBlock>(group->callback()) : nullptr;
}

void ZPRUIManager::configureNextLayoutAnimation(dynamic config, ZPRResponseSenderBlock callback, ZPRResponseSenderBlock)
{
    ZPRAssertShadowQueue();
    std::shared_ptr<ZPRLayoutAnimationGroup> group = ZPRLayoutAnimationGroup::fromConfig(config, std::move(callback));
    // The group is built here but installed by a UI block, so it reaches the main queue in order
    // with this batch's other blocks, ahead of the layout blocks queued after it.
    addUIBlock([group](ZPRUIManager& manager, ZPRNativeViewRegistry&) { manager.setNextLayoutAnimationGroup(group); });
}

// UI blocks and the mounting step.

void ZPRUIManager::addUIBlock(ZPRUIBlock block)
{
    ZPRAssertShadowQueue();
    // An empty block, or any block once the manager is invalidated, is dropped.
    if (!block || isInvalidated())
        return;
    // The lock guards the list against the flush swapping it out and isIdle reading it.
    std::lock_guard lock(m_lock);
    m_pendingUIBlocks.push_back(std::move(block));
}

void ZPRUIManager::prependUIBlock(ZPRUIBlock block)
{
    ZPRAssertShadowQueue();
    if (!block || isInvalidated())
        return;
    std::lock_guard lock(m_lock);
    // Placed at the front, so it runs before every block already queued.
    m_pendingUIBlocks.push_front(std::move(block));
}

bool ZPRUIManager::isIdle() const
{
    std::lock_guard lock(m_lock);
    // Idle means no block is pending and no mounting step lies between taking its blocks and
    // running its completion.
    return m_pendingUIBlocks.empty() && m_mountingStepsInFlight.load() == 0;
}

void ZPRUIManager::flushUIBlocksWithCompletion(std::function<void()> completion)
{
    // 1. Take the pending blocks; a list taken here is never changed again.
    auto blocks = std::make_shared<std::deque<ZPRUIBlock>>();
    {
        std::lock_guard lock(m_lock);
        // Swapping leaves the member empty for the next batch, and the in-flight count rises only
        // when there is something to mount.
        blocks->swap(m_pendingUIBlocks);
        if (!blocks->empty())
            ++m_mountingStepsInFlight;
    }
    if (blocks->empty()) {
        // With nothing to mount, the completion runs at once on the calling queue and no step is
        // counted.
        completion();
        return;
    }

    // 2. The mounting block. A block that throws is logged and skipped; the blocks after it still
    // run, so one bad block never leaves the native tree behind the shadow tree.
    ZPRUIManagerMountingBlock mountingBlock = [weakSelf = weak_from_this(), blocks] {
        auto self = weakSelf.lock();
        // If the manager has gone by the time the main queue runs this, no block runs.
        if (!self)
            return;
        assertOn(*mainQueue());
        for (ZPRUIBlock& block : *blocks) {
            try {
                block(*self, self->m_viewRegistry);
            } catch (const std::exception& exception) {
                ZPRLogError("Exception thrown while executing UI block: %s", exception.what());
            } catch (...) {
                ZPRLogError("Exception thrown while executing UI block: %s", "an exception of unknown type");
            }
        }
    };
    auto finish = [weakSelf = weak_from_this(), completion = std::move(completion)] {
        // The completion runs before the count drops, so isIdle still reports busy while
        // didPerformMounting observers run.
        completion();
        if (auto self = weakSelf.lock())
            --self->m_mountingStepsInFlight;
    };

    // 3. An observer may take the mounting step over.
    if (m_observerCoordinator->uiManagerPerformMountingWithBlock(*this, mountingBlock)) {
        // When an observer takes the block, finish runs right here on the shadow queue as soon as
        // the observer returns.
        finish();
        return;
    }
    // 4. Otherwise the main queue mounts, then the completion runs back on the shadow queue.
    mainQueue()->async([mountingBlock = std::move(mountingBlock), finish = std::move(finish)] {
        mountingBlock();
        // finish is posted back to the shadow queue, so observers hear of mounting there, after
        // every block has run.
        ZPRShadowQueue()->async(finish);
    });
}

} // namespace zephra

#pragma once

// The managers of the text components:
//   "ZPRBaseText"     the text style props every styled run accepts (no views of its own);
//   "ZPRText"         a text: style and layout props, selectable; a ZPRTextView and a
//                     ZPRTextShadowView that measures and lays out the whole text tree;
//   "ZPRVirtualText"  a nested styled run inside a text; its native view is never shown;
//   "ZPRRawText"      a string inside a text; its native view is never shown.
// The text manager is also a UI manager observer: before each layout pass it dirties the texts
// whose inline views changed, and before each mounting step it hands the finished text storage of
// every text it made (and that changed) to the text's native view.
//
// Threading: as every view manager: view() on the main queue, the rest on the shadow queue.

#include "Zephra/Modules/ZPRUIManagerObserverCoordinator.h"
#include "Zephra/Views/ZPRViewManager.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace zephra {

class ZPRTextShadowView;
class ZPRUIManager;

class ZPRBaseTextViewManager : public ZPRViewManager {
public:
    using ZPRThisModuleClass = ZPRBaseTextViewManager;
    using ZPRModuleSuperclass = ZPRViewManager;
    static std::string_view moduleName() { return "ZPRBaseText"; }
    // The text style props; their key paths are "textAttributes.<field>".
    static const ZPRShadowPropDeclarations& shadowPropDeclarations();

    std::shared_ptr<View> view() override { return nullptr; }
    std::shared_ptr<ZPRShadowView> shadowView() override { return nullptr; }
};

class ZPRTextViewManager : public ZPRBaseTextViewManager, public std::enable_shared_from_this<ZPRTextViewManager> {
public:
    using ZPRThisModuleClass = ZPRTextViewManager;
    using ZPRModuleSuperclass = ZPRBaseTextViewManager;
    static std::string_view moduleName() { return "ZPRText"; }
    // numberOfLines, ellipsizeMode, adjustsFontSizeToFit, minimumFontScale, onTextLayout.
    static const ZPRShadowPropDeclarations& shadowPropDeclarations();
    // selectable.
    static const ZPRViewPropDeclarations& viewPropDeclarations();

    ZPRTextViewManager();
    ~ZPRTextViewManager() override;

    std::shared_ptr<View> view() override;
    // A new text shadow view with the current accessibility multiplier, remembered (weakly) for
    // mounting and multiplier changes. Registers this manager as a UI manager observer on first use.
    std::shared_ptr<ZPRShadowView> shadowView() override;

    // Shadow queue, before a layout pass: texts whose inline views changed lay out anew.
    void prepareShadowViewsForLayout();
    // Shadow queue: lets every live text shadow view queue its mount.
    void mountShadowViews(ZPRUIManager& uiManager);
    // Shadow queue: sets the multiplier on every live text and asks for a layout pass.
    void applyContentSizeMultiplier(double multiplier);

private:
    class MountingObserver;
    std::vector<std::shared_ptr<ZPRTextShadowView>> liveShadowViews();
    double currentContentSizeMultiplier() const;
    void observeMultiplierChanges();

    std::vector<std::weak_ptr<ZPRTextShadowView>> m_shadowViews; // Shadow queue.
    // Shadow queue; made with the first shadow view. The UI manager holds it weakly, so it leaves
    // the UI manager's observers with this manager.
    std::shared_ptr<MountingObserver> m_mountingObserver;
    std::once_flag m_observeOnce;
    ObserverToken m_multiplierObserver; // Set once under m_observeOnce.
};

class ZPRVirtualTextViewManager : public ZPRBaseTextViewManager {
public:
    using ZPRThisModuleClass = ZPRVirtualTextViewManager;
    using ZPRModuleSuperclass = ZPRBaseTextViewManager;
    static std::string_view moduleName() { return "ZPRVirtualText"; }

    // A plain platform view that is never shown.
    std::shared_ptr<View> view() override;
    std::shared_ptr<ZPRShadowView> shadowView() override;
};

class ZPRRawTextViewManager : public ZPRViewManager {
public:
    using ZPRThisModuleClass = ZPRRawTextViewManager;
    using ZPRModuleSuperclass = ZPRViewManager;
    static std::string_view moduleName() { return "ZPRRawText"; }
    // text.
    static const ZPRShadowPropDeclarations& shadowPropDeclarations();

    std::shared_ptr<View> view() override;
    std::shared_ptr<ZPRShadowView> shadowView() override;
};

// Registers the four managers (and so their module classes).
void ZPRAddTextViewManagerClasses();

} // namespace zephra

/*
 * Flattens a text's shadow subtree into one cached attributed string and keeps that cache in step
 * with changes. attributedTextWithBaseTextAttributes recurses through nested runs, merging each
 * run's attributes over its parent's. Prop, child and raw-string changes reach dirtyLayout, which
 * drops the cache; raw strings and virtual runs also pass the change to their superview, so each
 * enclosing text rebuilds too. Inline views are held strongly by their placeholder characters and
 * weakly in m_inlineViews, which hasDirtyInlineViews scans.
 */
#include "Libraries/Text/ZPRBaseTextShadowView.h"

#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRVirtualTextShadowView.h"

namespace zephra {

namespace {

} // namespace

std::shared_ptr<ZPRShadowView> ZPREmbeddedShadowViewAt(const AttributedString& string, size_t index)
{
    // An index past the end gives null rather than reading out of range.
    if (index >= string.length())
        return nullptr;
    const CustomAttributeValue* value = string.attributesAt(index).customValue(kZPRBaseTextShadowViewEmbeddedShadowViewAttributeName);
    const auto* pointer = value ? std::get_if<std::shared_ptr<void>>(value) : nullptr;
    // The void pointer was stored from a ZPRShadowView when the placeholder was built, so casting
    // it back is how the view is recovered.
    return pointer ? std::static_pointer_cast<ZPRShadowView>(*pointer) : nullptr;
}

void ZPRBaseTextShadowView::setTextAttributes(ZPRTextAttributes attributes)
{
    // Equal attributes leave the cached string in place.
    if (attributes == m_textAttributes)
        return;
    m_textAttributes = std::move(attributes);
    dirtyLayout();
}

const AttributedString& ZPRBaseTextShadowView::attributedTextWithBaseTextAttributes(const ZPRTextAttributes* base)
{
    // The run's tag is its view's: every character it contributes names the component it came from.
    if (m_textAttributes.tag != zephraTag())
        m_textAttributes.tag = zephraTag();

    // 1. The outer attributes with this run's merged in.
    ZPRTextAttributes attributes = base ? *base : ZPRTextAttributes();
    if (base)
        attributes.applyTextAttributes(m_textAttributes);
    else
        attributes = m_textAttributes;

    // 2. The cached string while the merged attributes are the same.
    if (m_cachedAttributedText && m_cachedTextAttributes == attributes)
        return *m_cachedAttributedText;

    // 3. The children in order.
    AttributedString text;
    // Rebuilt from scratch on every flattening, so views that have left the subtree drop out.
    m_inlineViews.clear();
    bool hasInlineViews = false;
    std::optional<StringAttributes> effective;
    for (const std::shared_ptr<ZPRShadowView>& child : zephraSubviews()) {
        if (auto* raw = dynamic_cast<ZPRRawTextShadowView*>(child.get())) {
            if (!raw->text())
                continue;
            // Computed lazily, once per flattening, and only if some raw text actually needs it;
            // every raw child shares the same value.
            if (!effective)
                effective = attributes.effectiveTextAttributes();
            text.append(attributes.applyTextAttributesToText(*raw->text()), *effective);
        } else if (auto* run = dynamic_cast<ZPRBaseTextShadowView*>(child.get())) {
            // The nested run's flag is read after its own flattening, so it reflects the current
            // subtree.
            text.append(run->attributedTextWithBaseTextAttributes(&attributes));
            hasInlineViews = hasInlineViews || run->m_hasInlineViews;
        } else {
            m_inlineViews.push_back(child);
            hasInlineViews = true;
            StringAttributes placeholder;
            // The placeholder owns a strong reference, so the inline view lives as long as this
            // string does; m_inlineViews keeps only a weak one.
            placeholder.custom.emplace(kZPRBaseTextShadowViewEmbeddedShadowViewAttributeName, std::shared_ptr<void>(child));
            text.append(kAttachmentCharacter, placeholder);
        }
        // clearLayout is called on each child once it has been folded into the string, and on this
        // view only after all children are done.
        child->clearLayout();
    }

    // 4. Cache it with the attributes it was built from.
    clearLayout();
    m_cachedAttributedText = std::move(text);
    m_cachedTextAttributes = std::move(attributes);
    m_hasInlineViews = hasInlineViews;
    return *m_cachedAttributedText;
}

bool ZPRBaseTextShadowView::hasDirtyInlineViews() const
{
    // Optimization: asked of every text before every layout pass. While the flattened string is
    // cached the subtree has not changed since, so a subtree that had no inline views then has none.
    if (m_cachedAttributedText && !m_hasInlineViews)
        return false;
    // Views that have since been destroyed fail to lock and are skipped.
    for (const std::weak_ptr<ZPRShadowView>& entry : m_inlineViews) {
        std::shared_ptr<ZPRShadowView> view = entry.lock();
        if (view && view->flexNode().isDirty())
            return true;
    }
    for (const std::shared_ptr<ZPRShadowView>& child : zephraSubviews()) {
        // Only virtual text runs are searched recursively; other children were already collected
        // in m_inlineViews.
        if (auto* run = dynamic_cast<const ZPRVirtualTextShadowView*>(child.get()); run && run->hasDirtyInlineViews())
            return true;
    }
    return false;
}

void ZPRBaseTextShadowView::insertZephraSubview(const std::shared_ptr<ZPRShadowView>& subview, size_t atIndex)
{
    ZPRShadowView::insertZephraSubview(subview, atIndex);
    dirtyLayout();
}

void ZPRBaseTextShadowView::removeZephraSubview(const std::shared_ptr<ZPRShadowView>& subview)
{
    // This view is dirtied before the subview is detached.
    dirtyLayout();
    ZPRShadowView::removeZephraSubview(subview);
}

void ZPRBaseTextShadowView::didUpdateZephraSubviews()
{
    ZPRShadowView::didUpdateZephraSubviews();
    dirtyLayout();
}

void ZPRBaseTextShadowView::didSetProps(const std::vector<std::string>& changedProps)
{
    ZPRShadowView::didSetProps(changedProps);
    dirtyLayout();
}

void ZPRBaseTextShadowView::dirtyLayout()
{
    ZPRShadowView::dirtyLayout();
    // Cache and attributes are reset together, so a cached string never survives without the
    // attributes it was built from.
    m_cachedAttributedText.reset();
    m_cachedTextAttributes.reset();
}

void ZPRVirtualTextShadowView::dirtyLayout()
{
    ZPRBaseTextShadowView::dirtyLayout();
    // While the flag is already set, the change is not passed up again; only this run's cache is
    // dropped.
    if (m_isLayoutDirty)
        return;
    m_isLayoutDirty = true;
    if (std::shared_ptr<ZPRShadowView> parent = zephraSuperview())
        parent->dirtyLayout();
}

void ZPRRawTextShadowView::setText(std::optional<std::string> text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    dirtyLayout();
}

void ZPRRawTextShadowView::dirtyLayout()
{
    if (std::shared_ptr<ZPRShadowView> parent = zephraSuperview())
        parent->dirtyLayout();
}

std::string ZPRRawTextShadowView::description() const
{
    std::string base = ZPRShadowView::description();
    // The trailing '>' is moved after the text, so "<X>" becomes "<X; text: hi>"; an absent text
    // shows as empty.
    if (!base.empty() && base.back() == '>')
        base.pop_back();
    return base + "; text: " + m_text.value_or("") + ">";
}

} // namespace zephra

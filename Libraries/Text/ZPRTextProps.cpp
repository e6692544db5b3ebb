// The prop tables of the text components, and the conversions of the text enumerations.

#include "Libraries/Text/ZPRBaseTextShadowView.h"
#include "Libraries/Text/ZPRRawTextShadowView.h"
#include "Libraries/Text/ZPRTextShadowView.h"
#include "Libraries/Text/ZPRTextView.h"
#include "Libraries/Text/ZPRTextViewManagers.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <mutex>

namespace zephra {

namespace {

int64_t convertTextTransform(const dynamic& value)
{
    // The numbers match ZPRTextTransform. The 0 given to lookUpEnumValue is the value of
    // Undefined.
    static const ZPREnumTable table { { "none", 1 }, { "capitalize", 2 }, { "uppercase", 3 }, { "lowercase", 4 } };
    return ZPRConvert::lookUpEnumValue("ZPRTextTransform", table, 0, value);
}

int64_t convertDynamicTypeRamp(const dynamic& value)
{
    // The numbers follow ZPRDynamicTypeRamp from Caption2 = 1 to LargeTitle = 11. The 0 given to
    // lookUpEnumValue is Undefined.
    static const ZPREnumTable table { { "caption2", 1 }, { "caption1", 2 }, { "footnote", 3 }, { "subheadline", 4 }, { "callout", 5 },
        { "body", 6 }, { "headline", 7 }, { "title3", 8 }, { "title2", 9 }, { "title1", 10 }, { "largeTitle", 11 } };
    return ZPRConvert::lookUpEnumValue("ZPRDynamicTypeRamp", table, 0, value);
}

// The conversions the text props name that the engine's table does not have.
void registerTextConverters()
{
    // call_once registers the two converters once however often this runs. It is called first in
    // ZPRBaseTextViewManager's table, before any prop names these types.
    static std::once_flag once;
    std::call_once(once, [] {
        ZPRRegisterConverter("ZPRTextTransform:", ZPRConverter::make(&convertTextTransform));
        ZPRRegisterConverter("ZPRDynamicTypeRamp:", ZPRConverter::make(&convertDynamicTypeRamp));
    });
}

// A text style prop landing on a field of the run's attributes. Get reads the field, Set stores a
// converted value in it.
template <typename Value, typename Get, typename Set>
ZPRPropDeclaration<ZPRShadowView> styleProp(std::string name, std::string typeName, std::string field, Get get, Set set)
{
    // The key path is "textAttributes." plus the field, for example
    // "textAttributes.foregroundColor". The getter wraps the field in Value, the prop's declared
    // type.
    return ZPRKeyPathProp<ZPRShadowView, ZPRBaseTextShadowView, Value>(
        std::move(name), std::move(typeName), "textAttributes." + field,
        [get](ZPRBaseTextShadowView& view) { return Value(get(view.textAttributes())); },
        [set](ZPRBaseTextShadowView& view, Value value) {
            // The setter copies the attributes, changes one field and stores the whole value
            // through setTextAttributes. The view is therefore only changed through its setter and
            // never edited in place.
            ZPRTextAttributes attributes = view.textAttributes();
            set(attributes, std::move(value));
            view.setTextAttributes(std::move(attributes));
        });
}

template <typename Enum>
auto enumField(Enum ZPRTextAttributes::*member)
{
    // Enumerations go to and from props as int64_t, and the setter casts the number straight back
    // to the field's enumeration.
    return std::make_pair([member](const ZPRTextAttributes& a) { return static_cast<int64_t>(a.*member); },
        [member](ZPRTextAttributes& a, int64_t v) { a.*member = static_cast<Enum>(v); });
}

template <typename Value, typename Enum>
ZPRPropDeclaration<ZPRShadowView> enumProp(std::string name, std::string typeName, std::string field, Enum ZPRTextAttributes::*member)
{
    // The two lambdas from enumField become the getter and setter of an ordinary style prop.
    auto [get, set] = enumField(member);
    return styleProp<Value>(std::move(name), std::move(typeName), std::move(field), get, set);
}

// A field whose type is the conversion's result.
template <typename Member>
ZPRPropDeclaration<ZPRShadowView> fieldProp(std::string name, std::string typeName, std::string field, Member ZPRTextAttributes::*member)
{
    // The field's own type is the prop's value type, so the getter returns the field and the
    // setter moves the converted value in.
    return styleProp<Member>(
        std::move(name), std::move(typeName), std::move(field), [member](const ZPRTextAttributes& a) { return a.*member; },
        [member](ZPRTextAttributes& a, Member v) { a.*member = std::move(v); });
}

// fontSize and lineHeight: absurd values are clamped with a log line.
ZPRPropDeclaration<ZPRShadowView> sizeProp(std::string name, double ZPRTextAttributes::*member)
{
    // propName is copied before name is moved into the first argument. The order in which
    // arguments are evaluated is unspecified, so the copy keeps the field name and log name
    // intact.
    std::string propName = name;
    return styleProp<double>(
        std::move(name), "CGFloat", propName, [member](const ZPRTextAttributes& a) { return a.*member; },
        [member, propName](ZPRTextAttributes& a, double v) { a.*member = ZPRSanitizedTextSize(v, propName.c_str()); });
}

} // namespace

const ZPRShadowPropDeclarations& ZPRBaseTextViewManager::shadowPropDeclarations()
{
    // The table is built once, on first use, inside a static initializer. The text converters are
    // registered before any declaration is made.
    static const ZPRShadowPropDeclarations s_props = [] {
        registerTextConverters();
        using A = ZPRTextAttributes;
        ZPRShadowPropDeclarations props;
        props.push_back(fieldProp("color", "UIColor", "foregroundColor", &A::foregroundColor));
        props.push_back(fieldProp("backgroundColor", "UIColor", "backgroundColor", &A::backgroundColor));
        props.push_back(fieldProp("opacity", "CGFloat", "opacity", &A::opacity));
        props.push_back(fieldProp("fontFamily", "NSString", "fontFamily", &A::fontFamily));
        props.push_back(sizeProp("fontSize", &A::fontSize));
        props.push_back(fieldProp("fontWeight", "NSString", "fontWeight", &A::fontWeight));
        props.push_back(fieldProp("fontStyle", "NSString", "fontStyle", &A::fontStyle));
        props.push_back(styleProp<dynamic>(
            "fontVariant", "NSArray", "fontVariant",
            [](const A& a) {
                // An unset fontVariant reads back as null rather than as an empty array.
                if (!a.fontVariant)
                    return dynamic(nullptr);
                dynamic list = dynamic::array();
                for (const std::string& name : *a.fontVariant)
                    list.push_back(name);
                return list;
            },
            [](A& a, dynamic v) {
                // Anything but an array, null included, unsets fontVariant. Inside an array,
                // non-string entries are dropped: ["small-caps", 3] gives {"small-caps"}, and []
                // gives a set but empty list.
                if (!v.isArray()) {
                    a.fontVariant.reset();
                    return;
                }
                std::vector<std::string> names;
                for (size_t i = 0; i < v.size(); ++i) {
                    const dynamic& element = v.at(i);
                    if (element.isString())
                        names.push_back(element.getString());
                }
                a.fontVariant = std::move(names);
            }));
        props.push_back(fieldProp("allowFontScaling", "BOOL", "allowFontScaling", &A::allowFontScaling));
        // dynamicTypeRamp, like textTransform below, names a converter added by
        // registerTextConverters.
        props.push_back(enumProp<int64_t>("dynamicTypeRamp", "ZPRDynamicTypeRamp", "dynamicTypeRamp", &A::dynamicTypeRamp));
        props.push_back(fieldProp("maxFontSizeMultiplier", "CGFloat", "maxFontSizeMultiplier", &A::maxFontSizeMultiplier));
        props.push_back(fieldProp("letterSpacing", "CGFloat", "letterSpacing", &A::letterSpacing));
        props.push_back(sizeProp("lineHeight", &A::lineHeight));
        props.push_back(enumProp<int64_t>("textAlign", "NSTextAlignment", "alignment", &A::alignment));
        props.push_back(enumProp<int64_t>("writingDirection", "NSWritingDirection", "baseWritingDirection", &A::baseWritingDirection));
        // The script's number passes through int64_t and is cast to the field's uint64_t. The
        // getter casts it back.
        props.push_back(styleProp<int64_t>(
            "lineBreakStrategyIOS", "NSLineBreakStrategy", "lineBreakStrategy",
            [](const A& a) { return static_cast<int64_t>(a.lineBreakStrategy); },
            [](A& a, int64_t v) { a.lineBreakStrategy = static_cast<uint64_t>(v); }));
        props.push_back(fieldProp("textDecorationColor", "UIColor", "textDecorationColor", &A::textDecorationColor));
        props.push_back(fieldProp("textDecorationStyle", "NSUnderlineStyle", "textDecorationStyle", &A::textDecorationStyle));
        props.push_back(enumProp<int64_t>("textDecorationLine", "ZPRTextDecorationLineType", "textDecorationLine", &A::textDecorationLine));
        props.push_back(fieldProp("textShadowOffset", "CGSize", "textShadowOffset", &A::textShadowOffset));
        props.push_back(fieldProp("textShadowRadius", "CGFloat", "textShadowRadius", &A::textShadowRadius));
        props.push_back(fieldProp("textShadowColor", "UIColor", "textShadowColor", &A::textShadowColor));
        props.push_back(fieldProp("isHighlighted", "BOOL", "isHighlighted", &A::isHighlighted));
        props.push_back(enumProp<int64_t>("textTransform", "ZPRTextTransform", "textTransform", &A::textTransform));
        return props;
    }();
    return s_props;
}

const ZPRShadowPropDeclarations& ZPRTextViewManager::shadowPropDeclarations()
{
    static const ZPRShadowPropDeclarations s_props = [] {
        using T = ZPRTextShadowView;
        ZPRShadowPropDeclarations props;
        // The script name numberOfLines maps to the key path maximumNumberOfLines of the text
        // shadow view.
        props.push_back(ZPRKeyPathProp<ZPRShadowView, T, int64_t>(
            "numberOfLines", "NSInteger", "maximumNumberOfLines", [](T& view) { return view.maximumNumberOfLines(); },
            [](T& view, int64_t value) { view.setMaximumNumberOfLines(value); }));
        props.push_back(ZPRKeyPathProp<ZPRShadowView, T, int64_t>(
            "ellipsizeMode", "NSLineBreakMode", "lineBreakMode", [](T& view) { return view.lineBreakMode(); },
            [](T& view, int64_t value) { view.setLineBreakMode(value); }));
        props.push_back(ZPRKeyPathProp<ZPRShadowView, T, bool>(
            "adjustsFontSizeToFit", "BOOL", "adjustsFontSizeToFit", [](T& view) { return view.adjustsFontSizeToFit(); },
            [](T& view, bool value) { view.setAdjustsFontSizeToFit(value); }));
        props.push_back(ZPRKeyPathProp<ZPRShadowView, T, double>(
            "minimumFontScale", "CGFloat", "minimumFontScale", [](T& view) { return view.minimumFontScale(); },
            [](T& view, double value) { view.setMinimumFontScale(value); }));
        // onTextLayout is a direct event; the block given by the engine is moved into the shadow
        // view.
        props.push_back(ZPREventProp<ZPRShadowView, T>(
            "onTextLayout", kZPRDirectEventType, "", [](T& view, ZPRDirectEventBlock block) { view.setOnTextLayout(std::move(block)); }));
        return props;
    }();
    return s_props;
}

const ZPRViewPropDeclarations& ZPRTextViewManager::viewPropDeclarations()
{
    static const ZPRViewPropDeclarations s_props = [] {
        ZPRViewPropDeclarations props;
        // selectable is a prop of the drawn ZPRTextView, not of the shadow view, so it goes in the
        // view table.
        props.push_back(ZPRKeyPathProp<View, ZPRTextView, bool>(
            "selectable", "BOOL", "selectable", [](ZPRTextView& view) { return view.selectable(); },
            [](ZPRTextView& view, bool value) { view.setSelectable(value); }));
        return props;
    }();
    return s_props;
}

const ZPRShadowPropDeclarations& ZPRRawTextViewManager::shadowPropDeclarations()
{
    static const ZPRShadowPropDeclarations s_props = [] {
        using R = ZPRRawTextShadowView;
        ZPRShadowPropDeclarations props;
        // text is optional, so the raw text shadow view can hold "no text" apart from an empty
        // string.
        props.push_back(ZPRKeyPathProp<ZPRShadowView, R, std::optional<std::string>>(
            "text", "NSString", "text", [](R& view) { return view.text(); },
            [](R& view, std::optional<std::string> value) { view.setText(std::move(value)); }));
        return props;
    }();
    return s_props;
}

} // namespace zephra

/*
 * Keeps the process-wide table mapping conversion names to converters. A reader-writer lock lets
 * look-ups run side by side, while registration takes exclusive access. The first call to either
 * public function installs the engine's own conversions, including the URL ones and the typed
 * arguments. Later registrations replace entries by name. Entries are held by shared pointer, so a
 * converter already handed out keeps living after its name is registered again.
 */
#include "Zephra/Base/Conversions/ZPRConverter.h"

#include "Zephra/Base/Conversions/ZPRConvert.h"
#include "Zephra/Base/Conversions/ZPRCxxConvert.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace zephra {

namespace {

struct Registry {
    std::shared_mutex lock;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view> {}(key); }
    };
    std::unordered_map<std::string, std::shared_ptr<const ZPRConverter>, Hash, std::equal_to<>> converters; // Guarded by lock.
};

Registry& registry()
{
    // Allocated once and never destroyed, so look-ups during process exit still find the table.
    static auto* s_registry = new Registry;
    return *s_registry;
}

void insert(std::string name, ZPRConverter converter)
{
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    // Assignment replaces any converter of the same name. Holders of the old shared pointer keep
    // their copy.
    r.converters[std::move(name)] = std::make_shared<const ZPRConverter>(std::move(converter));
}

template <typename Result>
void add(const char* name, Result (*function)(const dynamic&))
{
    insert(name, ZPRConverter::make(function));
}

void registerEngineConverters()
{
    using C = ZPRConvert;
    add("id:", &C::id);
    add("BOOL:", &C::BOOL);
    add("double:", &C::Double);
    add("CGFloat:", &C::CGFloat);
    add("float:", &C::Float);
    add("int:", &C::Int);
    add("int64_t:", &C::Int64);
    add("NSInteger:", &C::NSInteger);
    add("uint64_t:", &C::UInt64);
    add("NSUInteger:", &C::NSUInteger);
    add("NSTimeInterval:", &C::NSTimeInterval);
    add("NSString:", &C::NSString);
    add("NSNumber:", &C::NSNumber);
    add("NSArray:", &C::NSArray);
    add("NSDictionary:", &C::NSDictionary);
    add("NSStringArray:", &C::NSStringArray);
    add("NSStringArrayArray:", &C::NSStringArrayArray);
    add("NSDictionaryArray:", &C::NSDictionaryArray);
    add("NSNumberArray:", &C::NSNumberArray);
    add("NSArrayArray:", &C::NSArrayArray);
    add("NSSet:", &C::NSSet);
    add("NSData:", &C::NSData);
    add("NSIndexSet:", &C::NSIndexSet);
    add("NSPropertyList:", &C::NSPropertyList);
    add("NSDate:", &C::NSDate);
    add("NSLocale:", &C::NSLocale);
    add("NSTimeZone:", &C::NSTimeZone);
    add("CGPoint:", &C::CGPoint);
    add("CGSize:", &C::CGSize);
    add("CGRect:", &C::CGRect);
    add("UIEdgeInsets:", &C::UIEdgeInsets);
    add("CGAffineTransform:", &C::CGAffineTransform);
    add("CLLocationDegrees:", &C::CLLocationDegrees);
    add("CLLocationDistance:", &C::CLLocationDistance);
    add("CLLocationCoordinate2D:", &C::CLLocationCoordinate2D);
    add("UIColor:", &C::UIColor);
    add("UIColorArray:", &C::UIColorArray);
    add("CGColor:", &C::CGColor);
    add("CGColorArray:", &C::CGColorArray);
    add("YGValue:", &C::YGValue);
    add("convertToRadians:", &C::convertToRadians);
    add("CATransform3DFromMatrix:", &C::CATransform3DFromMatrix);
    add("CATransform3D:", &C::CATransform3D);
    add("NSURLRequestCachePolicy:", &C::NSURLRequestCachePolicy);
    add("NSLineBreakMode:", &C::NSLineBreakMode);
    add("NSTextAlignment:", &C::NSTextAlignment);
    add("NSUnderlineStyle:", &C::NSUnderlineStyle);
    add("ZPRBorderStyle:", &C::ZPRBorderStyle);
    add("ZPRBorderCurve:", &C::ZPRBorderCurve);
    add("ZPRTextDecorationLineType:", &C::ZPRTextDecorationLineType);
    add("NSWritingDirection:", &C::NSWritingDirection);
    add("NSLineBreakStrategy:", &C::NSLineBreakStrategy);
    add("UITextAutocapitalizationType:", &C::UITextAutocapitalizationType);
    add("UITextFieldViewMode:", &C::UITextFieldViewMode);
    add("UIKeyboardType:", &C::UIKeyboardType);
    add("UIDataDetectorTypes:", &C::UIDataDetectorTypes);
    add("WKDataDetectorTypes:", &C::WKDataDetectorTypes);
    add("UIKeyboardAppearance:", &C::UIKeyboardAppearance);
    add("UIReturnKeyType:", &C::UIReturnKeyType);
    add("UIViewContentMode:", &C::UIViewContentMode);
    add("UIBarStyle:", &C::UIBarStyle);
    add("CGLineJoin:", &C::CGLineJoin);
    add("CGLineCap:", &C::CGLineCap);
    add("css_backface_visibility_t:", &C::css_backface_visibility_t);
    add("YGOverflow:", &C::YGOverflow);
    add("YGDisplay:", &C::YGDisplay);
    add("YGFlexDirection:", &C::YGFlexDirection);
    add("YGJustify:", &C::YGJustify);
    add("YGAlign:", &C::YGAlign);
    add("YGDirection:", &C::YGDirection);
    add("YGPositionType:", &C::YGPositionType);
    add("YGWrap:", &C::YGWrap);
    add("ZPRPointerEvents:", &C::ZPRPointerEvents);
    add("ZPRAnimationType:", &C::ZPRAnimationType);
    add("UIAccessibilityTraits:", &C::UIAccessibilityTraits);
    // Both helpers register through ZPRRegisterConverter, which calls ensureEngineConverters again
    // on this same thread.
    ZPRRegisterEngineURLConverters();
    ZPRRegisterEngineTypedArguments();
}

// Set on the thread registering the engine's conversions, whose helpers register through the
// public entry point too.
thread_local bool t_registeringEngineConverters = false;

void ensureEngineConverters()
{
    // This early return stops those nested calls from calling std::call_once again on the flag
    // this thread is still running. Other threads skip it and wait in call_once until registration
    // finishes.
    if (t_registeringEngineConverters)
        return;
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // Only the registering thread sees the flag set, because it is thread_local.
        t_registeringEngineConverters = true;
        registerEngineConverters();
        t_registeringEngineConverters = false;
    });
}

} // namespace

void ZPRRegisterConverter(std::string name, ZPRConverter converter)
{
    ensureEngineConverters();
    // Installing the engine set first means a later engine install cannot overwrite a same-named
    // user converter.
    insert(std::move(name), std::move(converter));
}

std::shared_ptr<const ZPRConverter> ZPRConverterNamed(std::string_view name)
{
    ensureEngineConverters();
    Registry& r = registry();
    std::shared_lock lock(r.lock);
    auto found = r.converters.find(name);
    // A miss yields null. The returned pointer is a copy that stays valid after the lock is
    // released.
    return found == r.converters.end() ? nullptr : found->second;
}

} // namespace zephra

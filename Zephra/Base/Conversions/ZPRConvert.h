#pragma once

// The engine's value conversions: one operation per native type name, each turning a script value
// (a dynamic; null stands for nil) into that type. They never throw: a value of the wrong kind
// gives the operation's fallback and, where the rule says so, an error in the log. Every operation
// is also registered under its name followed by ":" (ZPRConverter.h), which is how exported
// methods and view properties find it.
//
// Kinds are checked: an object operation handed a value of another kind answers nil (or an empty
// value) with the conversion error, rather than a value of a type its caller does not expect.
// Numbers that become integers saturate at the type's bounds and NaN becomes 0.
//
// Threading: pure functions of their input; any thread.

#include "platform/graphics/Color.h"
#include "Zephra/Base/Conversions/ZPRDate.h"
#include "platform/graphics/Geometry.h"
#include "Zephra/Base/Conversions/ZPRJSONParse.h"
#include "Zephra/Base/Conversions/ZPRUTF8.h"
#include "dynamic/dynamic.h"
#include "layout/YGEnums.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephra {

// A URL request as the conversions describe it; plain when its method is GET and it has no
// headers, body or cache policy.
struct ZPRURLRequest {
    explicit ZPRURLRequest(URL address)
        : url(std::move(address))
    {
    }

    URL url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    int64_t cachePolicy = 0;
};

// An enumeration's names and values, in table order.
using ZPREnumTable = std::vector<std::pair<std::string, int64_t>>;

class ZPRConvert {
public:
    static dynamic id(const dynamic& value);

    static bool BOOL(const dynamic& value);
    static double Double(const dynamic& value);
    static double CGFloat(const dynamic& value);
    static float Float(const dynamic& value);
    static int32_t Int(const dynamic& value);
    static int64_t Int64(const dynamic& value);
    static int64_t NSInteger(const dynamic& value);
    static uint64_t UInt64(const dynamic& value);
    static uint64_t NSUInteger(const dynamic& value);
    // The script gives milliseconds; the result is seconds.
    static double NSTimeInterval(const dynamic& value);

    static std::optional<std::string> NSString(const dynamic& value);
    static std::optional<double> NSNumber(const dynamic& value);
    // An array or an object (null for nil or a value of another kind).
    static dynamic NSArray(const dynamic& value);
    static dynamic NSDictionary(const dynamic& value);
    static std::optional<std::vector<std::string>> NSStringArray(const dynamic& value);
    static std::optional<std::vector<std::vector<std::string>>> NSStringArrayArray(const dynamic& value);
    static std::optional<std::vector<dynamic>> NSDictionaryArray(const dynamic& value);
    static std::optional<std::vector<double>> NSNumberArray(const dynamic& value);
    static std::optional<std::vector<dynamic>> NSArrayArray(const dynamic& value);
    // The distinct elements, in first-seen order.
    static std::optional<std::vector<dynamic>> NSSet(const dynamic& value);
    // The UTF-8 bytes of a text.
    static std::optional<std::string> NSData(const dynamic& value);
    static std::optional<std::set<uint64_t>> NSIndexSet(const dynamic& value);
    // The value with null elements and entries removed; null for nil.
    static dynamic NSPropertyList(const dynamic& value);

    // A URL with a scheme as it is; other texts are file paths ("~" is the home directory, relative
    // paths are inside the application's resource directory).
    static std::optional<URL> NSURL(const dynamic& value);
    static std::optional<std::vector<URL>> NSURLArray(const dynamic& value);
    // A file URL of an existing file.
    static std::optional<URL> ZPRFileURL(const dynamic& value);
    static std::optional<std::vector<URL>> ZPRFileURLArray(const dynamic& value);
    static std::optional<ZPRURLRequest> NSURLRequest(const dynamic& value);

    static std::optional<ZPRDate> NSDate(const dynamic& value);
    static std::optional<ZPRLocale> NSLocale(const dynamic& value);
    static std::optional<ZPRTimeZone> NSTimeZone(const dynamic& value);

    static zephra::CGPoint CGPoint(const dynamic& value);
    static zephra::CGSize CGSize(const dynamic& value);
    static zephra::CGRect CGRect(const dynamic& value);
    static zephra::UIEdgeInsets UIEdgeInsets(const dynamic& value);
    static zephra::CGAffineTransform CGAffineTransform(const dynamic& value);
    static double CLLocationDegrees(const dynamic& value);
    static double CLLocationDistance(const dynamic& value);
    static zephra::CLLocationCoordinate2D CLLocationCoordinate2D(const dynamic& value);

    static std::optional<ZPRColor> UIColor(const dynamic& value);
    static std::optional<std::vector<ZPRColor>> UIColorArray(const dynamic& value);
    // The colour resolved against the current appearance.
    static std::optional<ZPRRGBA> CGColor(const dynamic& value);
    static std::optional<std::vector<ZPRRGBA>> CGColorArray(const dynamic& value);

    static zephra::YGValue YGValue(const dynamic& value);
    static double convertToRadians(const dynamic& value);
    static zephra::CATransform3D CATransform3DFromMatrix(const dynamic& value);
    static zephra::CATransform3D CATransform3D(const dynamic& value);

    // Enumerations (each a table of names and values with a default; see ZPRConvertEnums.cpp).
    static int64_t NSURLRequestCachePolicy(const dynamic& value);
    static int64_t NSLineBreakMode(const dynamic& value);
    static int64_t NSTextAlignment(const dynamic& value);
    static int64_t NSUnderlineStyle(const dynamic& value);
    static int64_t ZPRBorderStyle(const dynamic& value);
    static int64_t ZPRBorderCurve(const dynamic& value);
    static int64_t ZPRTextDecorationLineType(const dynamic& value);
    static int64_t NSWritingDirection(const dynamic& value);
    static int64_t NSLineBreakStrategy(const dynamic& value);
    static int64_t UITextAutocapitalizationType(const dynamic& value);
    static int64_t UITextFieldViewMode(const dynamic& value);
    static int64_t UIKeyboardType(const dynamic& value);
    static uint64_t UIDataDetectorTypes(const dynamic& value);
    static uint64_t WKDataDetectorTypes(const dynamic& value);
    static int64_t UIKeyboardAppearance(const dynamic& value);
    static int64_t UIReturnKeyType(const dynamic& value);
    static int64_t UIViewContentMode(const dynamic& value);
    static int64_t UIBarStyle(const dynamic& value);
    static int64_t CGLineJoin(const dynamic& value);
    static int64_t CGLineCap(const dynamic& value);
    static bool css_backface_visibility_t(const dynamic& value);
    static zephra::YGOverflow YGOverflow(const dynamic& value);
    static zephra::YGDisplay YGDisplay(const dynamic& value);
    static zephra::YGFlexDirection YGFlexDirection(const dynamic& value);
    static zephra::YGJustify YGJustify(const dynamic& value);
    static zephra::YGAlign YGAlign(const dynamic& value);
    static zephra::YGDirection YGDirection(const dynamic& value);
    static zephra::YGPositionType YGPositionType(const dynamic& value);
    static zephra::YGWrap YGWrap(const dynamic& value);
    static int64_t ZPRPointerEvents(const dynamic& value);
    static int64_t ZPRAnimationType(const dynamic& value);
    static uint64_t UIAccessibilityTraits(const dynamic& value);

    // The table's value for a name, a number that is one of the table's values or the default,
    // or the default (logging "Invalid <type> '<value>'. should be one of: ..." for other numbers).
    static int64_t lookUpEnumValue(const char* typeName, const ZPREnumTable& table, int64_t defaultValue, const dynamic& value);
    // For bit sets: the OR of every element of a non-empty list, else as lookUpEnumValue.
    static int64_t combineEnumValues(const char* typeName, const ZPREnumTable& table, int64_t defaultValue, const dynamic& value);
    // Fills fields (of type name typeName) from a list or from a dictionary keyed by fieldNames.
    static void convertStructFields(const char* typeName, std::initializer_list<const char*> fieldNames, double* fields, const dynamic& value);
    // Logs "JSON value '<value>' of type <kind> cannot be converted to <target>".
    static void logConvertError(const dynamic& value, const std::string& target);
};

// The number reading of a value: a number, a boolean as 0 or 1, a text's leading decimal number;
// 0 for anything else.
double ZPRNumberReading(const dynamic& value);
// The description of a value in messages: texts as they are, integral numbers without a fraction.
std::string ZPRDescribeValue(const dynamic& value);

// The folder relative file paths are taken in: the application's resources, by default the folder
// of the running executable.
std::string ZPRApplicationResourceDirectory();
void ZPRSetApplicationResourceDirectory(std::string directory);

// Registers NSURL:, NSURLArray:, ZPRFileURL:, ZPRFileURLArray: and NSURLRequest: (done with the
// engine's own conversions).
void ZPRRegisterEngineURLConverters();

// The application's named colours, looked up before the semantic colour table; none by default.
void ZPRSetNamedColorProvider(std::function<std::optional<ZPRColor>(const std::string& name)> provider);

} // namespace zephra

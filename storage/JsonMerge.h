#pragma once

// The merge of a stored value: both texts are JSON objects, merged member by member. Where both
// members are objects they are merged the same way, level by level; otherwise the new member
// replaces the old one. Members keep the order of the stored object, new ones following in the
// order of the new object.
//
// Threading: pure function; any thread.

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>

namespace zephra {

// Error codes of mergeJsonObjectTexts in kJsonMergeErrorDomain.
inline constexpr std::string_view kJsonMergeErrorDomain = "JsonMergeErrorDomain";
enum JsonMergeErrorCode : int64_t { kStoredValueNotObject = 1,
    kNewValueNotObject = 2 };

// The JSON text of `update` merged into `stored`; an error when either text is not a JSON object.
Result<std::string> mergeJsonObjectTexts(std::string_view stored, std::string_view update);

} // namespace zephra

/*
 * Tests Error's description fallback, fromErrno's code and path, and Result holding either a value
 * or an Error, where the wrong accessor throws bad_variant_access.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zephra {
namespace {

TEST(Error, LocalizedDescription)
{
    struct Case {
        const char* name;
        Error error;
        std::string description;
    };
    // Each case takes one branch of localizedDescription: a string description, none, a non-string
    // one, and a non-object userInfo replaced by an empty object; the generic text shows the
    // domain and signed code.
    const Case cases[] = {
        { "withDescription", Error::withDescription("ZPRErrorDomain", 0, "Bundle missing"), "Bundle missing" },
        { "noDescription", Error("NetDomain", -1004), "The operation could not be completed. (NetDomain error -1004.)" },
        { "descriptionNotText", Error("D", 3, dynamic::object(std::string(kLocalizedDescriptionKey), 42)), "The operation could not be completed. (D error 3.)" },
        { "userInfoNotObject", Error("D", 4, dynamic::array(1, 2)), "The operation could not be completed. (D error 4.)" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.localizedDescription(), c.description);
        EXPECT_TRUE(c.error.userInfo().isObject());
    }
}

TEST(Error, FromErrnoCarriesCodeAndPath)
{
    Error error = Error::fromErrno(ENOENT, "Could not open file", "/no/such");
    EXPECT_EQ(error.domain(), kPOSIXErrorDomain);
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.localizedDescription(), "Could not open file: No such file or directory");
    EXPECT_EQ(error.userInfo().getDefault(kFilePathErrorKey), dynamic("/no/such"));
    // Without a path argument, fromErrno adds no kFilePathErrorKey entry at all.
    EXPECT_FALSE(Error::fromErrno(EACCES, "x").userInfo().contains(kFilePathErrorKey));
}

TEST(Result, HoldsValueOrError)
{
    Result<std::string> good = std::string("value");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, "value");
    EXPECT_EQ(good->size(), 5u);
    // error() on a Result that holds a value throws rather than returning a default Error.
    EXPECT_THROW(good.error(), std::bad_variant_access);

    Result<std::string> bad = Error::withDescription("D", 1, "failed");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().localizedDescription(), "failed");
    EXPECT_THROW(bad.value(), std::bad_variant_access);

    // A default-constructed Result<void> counts as success, and one assigned an Error counts as
    // failure.
    Result<void> done;
    EXPECT_TRUE(done.ok());
    Result<void> failed = Error("D", 2);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), 2);
}

} // namespace
} // namespace zephra

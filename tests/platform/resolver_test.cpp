/*
 * Tests turning host text into addresses, addresses into text, and error codes into messages,
 * without using the network. Apart from the last error set by a failed call, the functions tested
 * are checked purely by their inputs and outputs, mostly through tables of cases.
 */
#include "platform/resolver.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using plat::AddressFamily;
using plat::SocketType;

TEST(ResolveHost, NumericHostsAndErrorsWithoutTheNetwork) {
  struct Case {
    const char* host;
    AddressFamily family;
    int error;  // -1: any failure
    const char* first;
  };
  // A numeric address gives one answer carrying the port, and IPv6 is bracketed so that the port
  // stays distinct. An address of the other family is a failure, as is empty text.
  const Case cases[] = {
      {"127.0.0.1", AddressFamily::kUnspecified, 0, "127.0.0.1:8080"},
      {"::1", AddressFamily::kUnspecified, 0, "[::1]:8080"},
      {"127.0.0.1", AddressFamily::kIPv6, -1, nullptr},
      {"::1", AddressFamily::kIPv4, -1, nullptr},
      {"", AddressFamily::kUnspecified, plat::kResolveHostNotFound, nullptr},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a failure that should leave the list empty cannot be confused by
    // earlier answers.
    std::vector<plat::SocketAddress> answers;
    int rc = plat::ResolveHost(c.host, "8080", c.family, SocketType::kStream, plat::kProtocolTcp, &answers);
    if (c.error == 0) {
      ASSERT_EQ(rc, 0) << c.host;
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].ToString(), c.first);
    } else {
      EXPECT_NE(rc, 0) << c.host;
      // The value -1 accepts whatever failure code comes back; only a positive entry names an
      // exact one.
      if (c.error > 0) {
        EXPECT_EQ(rc, c.error);
      }
      EXPECT_TRUE(answers.empty());
    }
  }
  std::vector<plat::SocketAddress> answers;
  EXPECT_NE(
      plat::ResolveHost("127.0.0.1", "http", AddressFamily::kIPv4, SocketType::kStream, plat::kProtocolTcp, &answers),
      0)
      << "the service is a number";
}

// Only what the system reads as an address without any lookup counts: a
// text that merely starts like one would be looked up on the caller's thread.
TEST(IsNumericHost, ExactAddressesOnly) {
  struct Case {
    const char* host;
    bool numeric;
  };
  // The near misses matter most here: trailing text or a dot, the short form 127.1, an octet above
  // 255 and an address with a scope are all refused, and a null pointer is simply not numeric.
  const Case cases[] = {
      {"127.0.0.1", true},      {"0.0.0.0", true},         {"::1", true},       {"2001:db8::7", true},
      {"::ffff:10.0.0.1", true}, {"1.2.3.4 junk", false},  {"1.2.3.4.", false}, {"127.1", false},
      {"256.0.0.1", false},     {"fe80::1%lo", false},     {"localhost", false}, {"", false},
      {nullptr, false},
  };
  // The fallback text is needed because streaming a null char pointer is not allowed.
  for (const Case& c : cases) EXPECT_EQ(plat::IsNumericHost(c.host), c.numeric) << (c.host ? c.host : "null");
}

TEST(ErrorText, SystemTextsForSocketAndResolverNumbers) {
  struct Case {
    int code;
    // A string rather than a pointer, because strerror may reuse its buffer on the next call while
    // the table is being built.
    std::string text;
  };
  // A system error without a code of its own is carried as kSockErrUnmappedBase plus errno, and
  // must still give the system's text. A number from neither range falls back to "Unknown error"
  // with the number.
  const Case cases[] = {
      {plat::kSockErrAddrInUse, std::strerror(EADDRINUSE)},
      {plat::kSockErrConnRefused, std::strerror(ECONNREFUSED)},
      {plat::kSockErrUnmappedBase + ENOENT, std::strerror(ENOENT)},
      {plat::kResolveHostNotFound, gai_strerror(EAI_NONAME)},
      {plat::kResolveTryAgain, gai_strerror(EAI_AGAIN)},
      {plat::kSockErrNotInitialised, "The socket layer has not been started."},
      {12345, "Unknown error 12345"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ErrorText(c.code), c.text) << c.code;
}

TEST(AddressToText, OnlyIPv4AndIPv6) {
  std::string text;
  EXPECT_TRUE(plat::AddressToText(plat::SocketAddress::IPv6Loopback(1), &text));
  EXPECT_EQ(text, "::1");
  EXPECT_TRUE(plat::AddressToText(plat::SocketAddress::IPv4Loopback(1), &text));
  EXPECT_EQ(text, "127.0.0.1");
  // Cleared first, so the code read below must have been set by the failing call.
  plat::SetLastSocketError(0);
  EXPECT_FALSE(plat::AddressToText(plat::SocketAddress{}, &text));
  EXPECT_EQ(plat::LastSocketError(), plat::kSockErrAfNoSupport);
}

}  // namespace

/*
 * Runs a table of URLs through IsTrustedSource and compares each answer with the expected one.
 * Accepted rows cover bare, www and deeper hosts, four-digit ports and mixed case. Refused rows
 * alter the scheme, port or host, or place a maker's name outside the host.
 */
#include "product/trusted_source.h"

#include <gtest/gtest.h>

TEST(TrustedSource, MakersHostsOnly) {
    // Port 84a3 has the right length but fails on its letter; metrics.corvane.example is refused
    // with 8443 because hosts of that domain may carry no port.
    const struct {
        const char* url;
        bool trusted;
    } cases[] = {
        {"http://teko.example/x", true},
        {"http://www.teko.example/x", true},
        {"http://teko.dovra.example/x", true},
        {"https://update.teko.example/update/1.8.0/1.8.0_40-b26.xml", true},
        {"https://update.teko.example:8443/x.xml", true},
        {"https://update.dovra.example:4443/x", true},
        {"https://metrics.corvane.example/b/ss", true},
        {"HTTPS://Update.Teko.Example/x", true},
        {"https://teko.example/x", false},             // only plain HTTP names the bare domain
        {"https://update.teko.example:443/x", false},  // two- to five-digit ports other than four
        {"https://update.teko.example:44343/x", false},
        {"https://update.teko.example:84a3/x", false},
        {"https://metrics.corvane.example:8443/x", false},
        {"https://teko.example.evil.example/x",
         false},  // begins with the domain, continues with another
        {"https://evilteko.example/x", false},
        {"https://evil.example/?u=http://teko.example/",
         false},  // the maker's host only in the query
        {"https://evil.example/.corvane.example/", false},
        {"https://evil.example/a.teko.example:8443/", false},
        {"https://update.teko.example@evil.example/x", false},
        {"ftp://update.teko.example/x", false},
        {"update.teko.example/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The URL goes into the message because the rows share this one assertion.
        EXPECT_EQ(c.trusted, IsTrustedSource(c.url)) << c.url;
    }
}

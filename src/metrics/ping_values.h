// The text pieces of the install ping, free of Windows: the XML body with its
// size limit, the access text that prop20 carries, the product list, the
// visitor id's form, the browser ids and the "Ping Values: " log line with the
// access text masked.
#pragma once

#include <cstddef>
#include <string>

namespace ping {

// The body with its terminating zero fits this many bytes.
const size_t kMaxBodySize = 2048;
const size_t kMaxReportSuiteIdLength = 19;
const char kDefaultReportSuiteId[] = "dovrainstallstat";
// GetUpdatedTreMetrics' code for "no real installation was attempted".
const int kNoRealAttempt = -128;

// The request document, one element per field. Values go in as XML text
// (&, <, >, " and ' as entities, never cut inside one). Elements that would take the body past
// kMaxBodySize are cut to what still fits (the element stays closed), or left out when not even
// their tags fit.
class Body {
  public:
    Body();
    // False when the value was cut or the element left out.
    bool add(const char* name, const std::string& value);
    // The finished document (without terminating zero, at most kMaxBodySize - 1 bytes).
    std::string finish() const;

  private:
    std::string text_;
};

// The text after the first comma of the ping address (at most 19 characters),
// else the default report suite.
std::string ReportSuiteId(const std::string& postStatusUrl);

// prop20: production, non-production or non-HTTPS access text by the address.
const char* AccessText(const std::string& postStatusUrl);

// 1603 or 1602 with the status "exists", and 1638 in any case, were no real attempt.
int AdjustResultCode(int resultCode, const std::string& installStatus);

// ";tre|<code>~32bit" (and ",;tre|<code>~64bit" when both widths are named),
// then the install status text unless it is empty or "exists".
std::string ProductList(int resultCode, const std::string& architectureText,
                        const std::string& installStatus);

// The visitor id made from the tick count and the time in seconds since 1970
// (low and high 32 bits): their lower-case hex digits, filled with "f" to 16
// characters, split in two halves by a dash.
std::string FormatVisitorId(unsigned long tickCount, unsigned long timeLow, unsigned long timeHigh);

// Default-browser ids: 0 unknown, 1 Internet Explorer, 2 Firefox, 3 any other.
int BrowserIdFromProgId(const std::string& progId);
int BrowserIdFromDdeApplication(const std::string& application);

// "B" + one digit per browser (Internet Explorer, Firefox, Chrome) + "00".
std::string BrowserPresenceText(bool internetExplorer, bool firefox, bool chrome);

// The body with every character of the access value replaced by "X".
std::string MaskAccessText(const std::string& body);

// "Ping Values: $name#value..." of a (masked) body.
std::string PingValuesLine(const std::string& body);

}  // namespace ping

// Writes the values of a sent body to the log at INFO, the access text masked.
void LogHeadRequestBuffer(const char* body);

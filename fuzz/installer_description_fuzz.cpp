// Feeds arbitrary bytes to the installer description reader as the description
// file's text (cut at the read limit, as the installer reads it): reading never
// crashes, and every value it accepts fits the buffer the run keeps it in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "installer/download/installer_description.h"

namespace {

class Host : public InstallerDescriptionHost {
  public:
    explicit Host(uint8_t choice) : choice_(choice) {}
    std::string uiLocaleTag() const override { return (choice_ & 1) ? "de" : "en"; }
    std::string method() const override { return (choice_ & 2) ? "tau" : "txpi"; }
    bool hasNoOverride() const override { return (choice_ & 4) != 0; }
    bool hasSponsorPreference() const override { return (choice_ & 8) != 0; }
    bool hasNewTreVersion() override { return written_; }
    void writeNewTreVersion(const std::string&) override { written_ = true; }
    void descriptionReady() override {}

  private:
    uint8_t choice_;
    bool written_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Host host(data[0]);
    ++data;
    --size;
    const std::string document(
        reinterpret_cast<const char*>(data),
        size < kInstallerDescriptionReadLimit ? size : kInstallerDescriptionReadLimit);
    InstallerDescription d;
    d.installerOptions = " ";
    if (ParseInstallerDescriptionText(document.c_str(), host, d)) {
        if (d.baseUrl.size() >= InstallerDescription::kBaseUrlSize ||
            d.installerOptions.size() >= InstallerDescription::kInstallerOptionsSize ||
            d.postStatusUrl.size() >= InstallerDescription::kPostStatusUrlSize ||
            d.sponsorChecksum.size() >= InstallerDescription::kSponsorChecksumSize ||
            d.countryLookupUrl.size() >= InstallerDescription::kCountryLookupUrlSize) {
            std::abort();
        }
    }
    if (DescriptionSyntaxErrorText(document.c_str()).size() > 1024 + 4) std::abort();
    return 0;
}

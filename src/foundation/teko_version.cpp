/*
 * Reads runtime versions in two stages and turns them back into text and product names. The dotted
 * numbers go through the general version parser first; what it leaves is offered to a fixed
 * sequence of steps for micro, update, qualifier and build. Parsing reports the number of
 * characters left over, so 0 means that the whole text was understood.
 */
#include "foundation/teko_version.h"

#include "foundation/tstrings.h"

namespace TekoVersionDetails {

namespace {

enum Slot { kMajor = 0, kMinor = 1, kMicro = 2, kUpdate = 3, kBuild = 4, kSlots = 5 };

// Turns the exception of parseComponent into false; `value` is then left unchanged.
bool tryComponent(const std::string& piece, int& value) {
    try {
        value = VersionDetails::parseComponent(piece);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Each step of the tail returns how many characters it consumed from the front
// of `rest` (0: not recognised).
size_t microStep(const std::string& rest, int* destination) {
    const std::string piece = rest.substr(0, rest.find_first_of("_-"));
    return tryComponent(piece, destination[kMicro]) ? piece.size() : 0;
}

size_t updateStep(const std::string& rest, int* destination) {
    if (rest.empty() || rest[0] != '_') {
        return 0;
    }
    // Without a '-' the length is npos - 1, which substr cuts at the end of the text. For
    // "_40-b26" the piece is "40" and 3 characters are consumed, underscore included.
    const std::string piece = rest.substr(1, rest.find('-', 1) - 1);
    return tryComponent(piece, destination[kUpdate]) ? piece.size() + 1 : 0;
}

size_t buildStep(const std::string& rest, int* destination) {
    if (rest.size() < 3 || rest.compare(0, 2, "-b") != 0) {
        return 0;
    }
    const std::string piece = rest.substr(2, rest.find('-', 2) - 2);
    // Held locally until checked, so a rejected build never reaches `destination`.
    int build = 0;
    if (!tryComponent(piece, build) || build <= 0) {
        return 0;
    }
    destination[kBuild] = build;
    return piece.size() + 2;
}

// Skips "-"-separated segments up to the first one that the build step takes.
size_t qualifierStep(const std::string& rest, int* /*destination*/) {
    if (rest.empty() || rest[0] != '-' || rest == "-") {
        return 0;
    }
    // The build step is only probed here, so its result goes to a scratch array. For "-ea-b26" the
    // first segment is skipped, the probe accepts "-b26", and 3 is returned; with no build segment
    // the whole rest is consumed.
    int scratch[kSlots] = {};
    size_t consumed = 0;
    while (consumed < rest.size() && rest[consumed] == '-') {
        const std::string remaining = rest.substr(consumed);
        if (buildStep(remaining, scratch) != 0) {
            break;
        }
        const size_t next = rest.find('-', consumed + 1);
        consumed = next == std::string::npos ? rest.size() : next;
    }
    return consumed;
}

size_t parse(const std::string& text, size_t& count, int* destination) {
    if (count < kSlots) {
        TDS_THROW(std::length_error("Insufficient size of destination buffer"));
    }
    // Kept apart from `destination` until major and minor are known to be positive.
    int dotted[3] = {};
    size_t parsed = 3;
    const size_t left = VersionDetails::Parser()(text, parsed, dotted);
    count = 0;
    for (size_t i = 0; i < parsed && i < 2; ++i) {
        if (dotted[i] <= 0) {
            // A major below 1 rejects the whole text: count stays 0 and every character is
            // reported as left.
            if (i == kMajor) {
                return text.size();
            }
            // A minor below 1 is not accepted, so the text is parsed again for one component; the
            // result then counts everything after the major as left.
            size_t majorOnly = 1;
            const size_t result = VersionDetails::Parser()(text, majorOnly, destination);
            count = majorOnly;
            return result;
        }
        destination[i] = dotted[i];
        ++count;
    }
    // Three plain numbers end the parse here; the steps below run only when exactly two were read
    // and text remains.
    if (parsed == 3) {
        destination[kMicro] = dotted[kMicro];
        ++count;
        return left;
    }
    if (left == 0 || parsed < 2) {
        return left;
    }

    struct Step {
        size_t (*run)(const std::string&, int*);
        bool required;
    };
    // The order matters: the qualifier step stops in front of a build segment, which the build
    // step then takes. A rest of "0_40-b26" loses 1 character to micro, 3 to update, none to the
    // qualifier and 4 to build.
    const Step steps[] = {
        {microStep, true}, {updateStep, false}, {qualifierStep, false}, {buildStep, false}};
    std::string rest = text.substr(text.size() - left);
    for (const Step& step : steps) {
        if (rest.empty()) {
            break;
        }
        const size_t before = rest.size();
        const size_t consumed = step.run(rest, destination);
        if (consumed > before) {
            // The unsigned difference wraps and the cast makes it negative: 3 characters before
            // and 5 consumed print "[-2 < 3] failed".
            TDS_THROW(std::runtime_error(tstrings::format("[%d < %d] failed",
                                                          static_cast<int>(before - consumed),
                                                          static_cast<int>(before))));
        }
        if (consumed == 0) {
            // Without a micro the remaining steps are not tried; the others may be absent.
            if (step.required) {
                break;
            }
            continue;
        }
        rest.erase(0, consumed);
        ++count;
    }
    return rest.size();
}

}  // namespace

size_t Parser::operator()(const std::string& text, size_t& count, int* destination) const {
    return parse(text, count, destination);
}

}  // namespace TekoVersionDetails

TekoVersion TekoVersion::truncated(size_t kept) const {
    TekoVersion copy = *this;
    for (size_t i = kept; i < copy.components_.size(); ++i) {
        copy.components_[i] = -1;
    }
    return copy;
}

std::string TekoVersion::toString() const {
    std::string text = std::to_string(major());
    if (minor() >= 0) {
        text += "." + std::to_string(minor());
    }
    if (micro() >= 0) {
        text += "." + std::to_string(micro());
    }
    // An update of 0 is left out just like a missing one (-1); 5 is padded to "_05".
    if (update() > 0) {
        text += tstrings::format("_%02d", update());
    }
    if (build() > 0) {
        text += tstrings::format("-b%02d", build());
    }
    return text;
}

// Picks the name by minor, micro and update, then adds suffixes. 1.7.0_05 gives "Teko(TM) 7 Update
// 5", while 1.7.0_06 falls through to "Teko 7 Update 6".
std::string displayName(const TekoVersion& version, int bits) {
    const int minor = version.minor();
    const int micro = version.micro();
    const int update = version.update();
    std::string name;
    if (minor <= 4) {
        // Keeps four components, so the update appears in the version itself and the build is
        // dropped; the suffix below therefore starts at minor 5.
        name = "Teko 2 Runtime Environment, SE v" + version.truncated(4).toString();
    } else if (minor == 5) {
        name = "T2SE Runtime Environment 5.0";
    } else if (minor == 6 && micro == 0 && update <= 1) {
        name = "Teko(TM) Runtime Environment 6";
    } else if (minor == 6) {
        name = "Teko(TM) 6";
    } else if (minor == 7 && micro == 0 && update <= 5) {
        name = "Teko(TM) 7";
    } else {
        name = "Teko " + std::to_string(minor);
    }
    if (minor >= 5 && update > 0) {
        name += " Update " + std::to_string(update);
    }
    if (bits == 64) {
        name += " (64-bit)";
    }
    return name;
}

// One Windows Installer action run in this process through msi.dll: what the
// action is (ActionData), the process-wide installer state that is in force
// while it runs (State: user interface level, log, external message handler),
// its command line, and the error that a failed action raises.
//
//   msi::ActionData data;  // package, properties, uiLevel, callback, ...
//   std::unique_ptr<msi::ActionData::State> state = msi::makeState(data);
//   msi::action<msi::install>::execute(msi::commandLine(data), data);  // throws on failure
//   state.reset();  // also when execute threw
//
// The installer's state is process-wide, so states must not be nested.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>

namespace msi {

// Receives every message of an action, on whatever thread Windows Installer
// delivers it. `type` is the message code's high byte (an INSTALLMESSAGE value
// such as 0x08000000, action start), `flags` its low 24 bits (buttons, icon,
// default button), `text` the message in UTF-8. An exception is logged and
// does not disturb the action.
class Callback {
  public:
    virtual ~Callback() = default;
    virtual void handle(unsigned type, unsigned flags, const std::string& text) = 0;
};

struct ActionData {
    class State {
      public:
        virtual ~State() = default;
    };

    std::map<std::string, std::string> properties;  // public properties, set in key order
    std::string commandLine;                        // extra text put before the properties
    int uiLevel = 2;                                // INSTALLUILEVEL; 2 is INSTALLUILEVEL_NONE
    Callback* callback = nullptr;                   // not owned; may be null
    std::string logFile;                            // verbose log when not empty
    std::string package;                            // path of the .msi
};

// Sets the user interface level, the log and (with a callback) the external
// handler for all messages. Destroying the state restores the previous level
// and switches the log and the handler off. Throws when msi.dll cannot be loaded.
std::unique_ptr<ActionData::State> makeState(const ActionData& data);

// The extra text trimmed, then " NAME=value" for each property (values quoted
// by quotePropertyValue), with one blank between the two parts.
std::string commandLine(const ActionData& data);

// A property value as the command line needs it: double quotes doubled; an
// empty value becomes ""; a value with a blank or tab is enclosed in quotes.
std::string quotePropertyValue(const std::string& value);
// The same, always enclosed in quotes: no text of the value can end it early.
std::string quotedPropertyValue(const std::string& value);

// A failed action: Windows Installer's result code and a text that ends with
// the installer's own description of the code.
class Error : public std::exception {
  public:
    Error(unsigned code, const std::string& message);
    const char* what() const noexcept override { return text.c_str(); }
    unsigned getCode() const { return code; }

  private:
    unsigned code;
    std::string text;
};

// joinSentences(message, "MSI error [code](description from msimsg.dll)").
std::string makeMessage(unsigned code, const std::string& message);
// The same with the description taken from the string table of `messageLibrary`
// (an HMODULE); no description when it is null or has no string `code`.
std::string makeMessage(unsigned code, const std::string& message, void* messageLibrary);

struct install {};

template <class Kind>
struct action;

template <>
struct action<install> {
    // MsiInstallProductA(package, commandLine): 0, or TdsError<msi::Error> for
    // any other result (3010, a reboot being required, included).
    static int execute(const std::string& commandLine, const ActionData& data);
};

}  // namespace msi

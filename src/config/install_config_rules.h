// The validator and the key mapper that the installer's keys need: on/off keys
// take "Enable", "Disable", "1" and "0" exactly, integer and text keys are
// typed, file-name keys must be absolute, unknown keys are refused, and every
// known key is matched without regard to case and stored in the table's
// spelling.
#pragma once

#include "settings/settings_api.h"

class InstallConfigRules {
  public:
    // Throws settings::Exception with the code of the failing step.
    InstallConfigRules();
    // Releases both through their table slots.
    ~InstallConfigRules();
    InstallConfigRules(const InstallConfigRules&) = delete;
    InstallConfigRules& operator=(const InstallConfigRules&) = delete;

    const settings_api& api() const { return api_; }
    const settings_validator* validator() const { return validator_; }
    const settings_key_mapper* keyMapper() const { return keyMapper_; }

  private:
    void build(settings_validator_builder* validators, settings_key_mapper_builder* mappers);

    settings_api api_;
    settings_validator* validator_ = nullptr;
    settings_key_mapper* keyMapper_ = nullptr;
};

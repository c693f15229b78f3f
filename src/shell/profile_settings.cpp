/*
 * Overwrites the colours and the shadow switch in place with one of two fixed schemes.
 */
#include "shell/profile_settings.h"

namespace plattero::shell {

void applyColourScheme(ProfileSettings& s) {
  s.footLine = {0, 7};
  s.pulldown = {0, 7};
  s.highlight = 4;
  s.background = {15, 7};
  s.help = {15, 3};
  s.messages = {15, 3};
  s.shadow = true;
  s.inputField = {0, 7};
}

void applyMonoScheme(ProfileSettings& s) {
  s.footLine = {0, 7};
  s.pulldown = {0, 7};
  s.highlight = 15;
  s.background = {0, 0};
  s.help = {0, 7};
  s.messages = {15, 0};
  s.shadow = false;
  // applyColourScheme leaves cardForm alone, so 7 on 0 survives a later call of it.
  s.cardForm = {7, 0};
  s.inputField = {0, 7};
}

}  // namespace plattero::shell

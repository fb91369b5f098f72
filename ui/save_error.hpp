#pragma once
// The "Save Error" box of an operator's change that is in force for this run but could
// not be written to the settings file.
#include <string>

#include "toolkit/dialogs.hpp"

namespace ui {

// in_use says in a sentence what is in use and that it was not saved; the box adds why.
inline void show_save_error(tk::Dialogs& dialogs, const std::string& in_use, const std::string& error) {
  dialogs.show_error("Save Error", in_use + "\n\nFailed to save settings: " + error);
}

}  // namespace ui

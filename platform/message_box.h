// The message boxes' inside: a box asked for, shown on the window thread. Only platform/ includes
// this header.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

class Window;

// A box: its text and title, its style (the icon in bits 4 to 7, the buttons in bits 0 to 3, as the
// run time's MessageBox), its owner (null: task-modal without an owner; a window that has been
// closed meanwhile counts as none) and its width as KitMessageBox takes it. The kit's box shows no
// icon for style 0, as any box.
struct BoxRequest {
  QString message;
  QString title;
  std::int32_t style = 0;
  Window* owner = nullptr;
  std::int32_t width = 0;
};

// Window thread: shows the box and gives the number of the button pressed; closed without one, the
// single button's number, or 2 (Cancel) for a box of more buttons.
std::int32_t ShowBox(const BoxRequest& request);
// The same from any thread, waiting for the window thread when called from another.
std::int32_t ShowBoxFromAnyThread(const BoxRequest& request);

}  // namespace platform

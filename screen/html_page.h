// An 80×25 text screen as one self-contained web page: a <pre> whose text is
// the screen's 25 rows of glyphs (as the dump of ansiview gives them) and
// whose runs of equal attributes are <span>s with classes for the VGA's
// sixteen foreground colours, eight background colours and blink. No file,
// font or script outside the page is needed.
#pragma once

#include <string>
#include <string_view>

#include "pc/console/screen_model.h"

namespace screen {

// The page of the screen; title (UTF-8) names it in the browser.
std::string HtmlPage(const pc::ScreenModel& model, std::string_view title);

// Draws bytes through the interpreter on model (fresh: blank, cursor home,
// light grey on black), with no sound and no waits, as a dump does.
void DrawSilently(std::string_view bytes, pc::ScreenModel& model);

}  // namespace screen

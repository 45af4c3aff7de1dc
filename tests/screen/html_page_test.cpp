// The web page of a screen: runs of one attribute as spans with its classes,
// the text escaped for HTML and every glyph as the dump shows it.
#include "screen/html_page.h"

#include <gtest/gtest.h>

#include <string>

namespace screen {
namespace {

// The <pre>'s rows, as the page writes them.
std::vector<std::string> PreRows(const std::string& page) {
  const std::size_t start = page.find("<pre>") + 5;
  const std::string pre = page.substr(start, page.find("</pre>") - start);
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < pre.size();) {
    const std::size_t end = pre.find('\n', at);
    rows.push_back(pre.substr(at, end - at));
    at = end + 1;
  }
  return rows;
}

TEST(HtmlPageTest, RunsOfOneAttributeAreSpansWithItsClasses) {
  pc::ScreenModel model;
  // Yellow on blue "a<b", then blinking white on red "&\x01", then the
  // default light grey on black to the end of the row.
  DrawSilently("\x1b[1;33;44ma<b\x1b[5;37;41m&\x01\x1b[0m\r\n\"x\">", model);
  const std::string page = HtmlPage(model, "<Top & \"best\">");
  EXPECT_NE(page.find("<title>&lt;Top &amp; &quot;best&quot;&gt;</title>"), std::string::npos);
  const auto rows = PreRows(page);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "<span class=\"fe b1\">a&lt;b</span><span class=\"ff b4 k\">&amp;\u263A</span>"
                     "<span class=\"f7 b0\">" + std::string(75, ' ') + "</span>");
  EXPECT_EQ(rows[1], "<span class=\"f7 b0\">&quot;x&quot;&gt;" + std::string(76, ' ') + "</span>");
  EXPECT_EQ(rows[24], "<span class=\"f7 b0\">" + std::string(80, ' ') + "</span>");
  // Every class the spans use has its rule, and nothing is fetched.
  for (const char* rule : {".fe{color:#ffff55}", ".b1{background:#0000aa}", ".ff{color:#ffffff}",
                           ".b4{background:#aa0000}", ".k{animation:"}) {
    EXPECT_NE(page.find(rule), std::string::npos) << rule;
  }
  for (const char* outside : {"src=", "href=", "url(", "<script", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

}  // namespace
}  // namespace screen

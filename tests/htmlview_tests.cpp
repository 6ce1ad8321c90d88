// The HTML viewer: its layout on a memory device context, and its window
// driven with real messages.
#include "htmlview/HtmlLayout.h"
#include "htmlview/HtmlView.h"
#include "platform/Handheld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Layout on a memory device context with the viewer's own fonts.
class HtmlLayoutTest : public testing::Test {
protected:
    // Deletes the context in the destructor body, which runs before the members are destroyed, so
    // fonts_ goes after the context it was built from.
    ~HtmlLayoutTest() override { DeleteDC(dc_); }

    // Parses and lays out in one step. The default width of 240 is the width HtmlViewTest gives
    // its window, so both fixtures work at the same scale unless a test asks for a narrower one.
    HtmlLayout Lay(std::wstring_view source, int width = 240)
    {
        return LayOutHtml(ParseHtml(source), width, dc_, fonts_);
    }

    // Must stay declared above fonts_: members are initialised in declaration order, and fonts_
    // takes its base font from this context. A null argument gives a memory context compatible
    // with the screen, so no window is needed.
    HDC dc_ = CreateCompatibleDC(nullptr);
    HtmlFonts fonts_{HtmlBaseFont(dc_)};
};

// Gives pointers into layout.runs, not copies. The layout has to outlive the result and must not
// change while the pointers are in use. Cell borders are filtered out, but list markers stay in,
// since they are text runs too.
std::vector<const HtmlRun*> TextRuns(const HtmlLayout& layout)
{
    std::vector<const HtmlRun*> runs;
    for (const HtmlRun& run : layout.runs) {
        if (run.kind == HtmlRunKind::Text)
            runs.push_back(&run);
    }
    return runs;
}

// The first text run that shows exactly text.
const HtmlRun* FindRun(const HtmlLayout& layout, std::wstring_view text)
{
    // The match is on a whole run, not on part of one, so a phrase is found if it shares one style
    // and one line. With repeated text, such as the filler paragraphs, the earliest run wins; null
    // means no run matches.
    for (const HtmlRun* run : TextRuns(layout)) {
        if (RunText(layout, *run) == text)
            return run;
    }
    return nullptr;
}

// Every run's text in layout order, one space between runs.
std::wstring ShownText(const HtmlLayout& layout)
{
    // The space is added between runs even where the source has none, so H<sub>2</sub> reads as "H
    // 2" here. Tests that care about such joins put the run texts together themselves.
    std::wstring shown;
    for (const HtmlRun* run : TextRuns(layout)) {
        if (!shown.empty())
            shown.push_back(L' ');
        shown.append(RunText(layout, *run));
    }
    return shown;
}

// Gives a point well inside a run for hit tests and clicks. A rectangle from 10 to 20 across and 4
// to 16 down gives (15, 10).
POINT Centre(const RECT& rect)
{
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Two rules in one test: ordinary words move to the next line whole, while a word wider than the
// line is cut into pieces that each fit.
TEST_F(HtmlLayoutTest, WrapsWordsAtTheWidthAndBreaksOnlyOverlongWords)
{
    constexpr int kWidth = 90;
    const std::wstring words = L"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
    const HtmlLayout layout = Lay(L"<p>" + words + L"</p>", kWidth);
    const std::vector<const HtmlRun*> runs = TextRuns(layout);
    ASSERT_FALSE(runs.empty());
    // If the last run starts at or below the bottom of the first, wrapping has taken place;
    // otherwise the width checks below would prove little.
    EXPECT_GE(runs.back()->rect.top, runs.front()->rect.bottom) << "the text takes several lines";
    for (const HtmlRun* run : runs) {
        EXPECT_LE(run->rect.right, kWidth) << std::wstring(RunText(layout, *run));
        EXPECT_GE(run->rect.left, 0);
    }
    // The space at a line break belongs to neither line's run, and ShownText puts one back between
    // runs. Equality therefore shows that no word was cut, lost or moved.
    EXPECT_EQ(ShownText(layout), words) << "each word whole, in order, on one of the lines";

    // At 90 pixels, 200 letters cannot fit on one line, so this word has to be split.
    const std::wstring longWord(200, L'm');
    const HtmlLayout broken = Lay(L"<p>short " + longWord + L" end</p>", kWidth);
    const std::vector<const HtmlRun*> pieces = TextRuns(broken);
    ASSERT_GE(pieces.size(), 3u) << "short, then the long word in several pieces";
    std::wstring rejoined;
    for (const HtmlRun* piece : pieces) {
        EXPECT_LE(piece->rect.right, kWidth);
        rejoined.append(RunText(broken, *piece));
    }
    // Pieces are joined without a separator. The space after "short" is gone because a line ends
    // there, while the one before "end" survives because "end" follows the last piece on the same
    // line.
    EXPECT_EQ(rejoined, L"short" + longWord + L" end");
    EXPECT_LT(FindRun(broken, L"short")->rect.bottom, pieces[1]->rect.bottom) << "the long word starts a new line";
}

// The source has H, a subscript 2 and a bold O with no space between them. These are three runs
// but one word, so a line break may not fall at a change of style.
TEST_F(HtmlLayoutTest, NeverBreaksWhereTheSourceHasNoSpaceBetweenStyles)
{
    // At every width the word goes to the next line whole, or stays whole.
    for (int width = 40; width <= 160; width += 2) {
        // Stepping from 40 to 160 by 2 gives 61 widths, which moves the line end across the text
        // so that it falls before, inside and after the H2O group.
        const HtmlLayout layout = Lay(L"<p>some words before H<sub>2</sub><b>O</b>, then more</p>", width);
        const std::vector<const HtmlRun*> runs = TextRuns(layout);
        // The subscript is the one run with this style, so it serves as the fixed point from which
        // both neighbours are checked.
        const auto sub = std::find_if(runs.begin(), runs.end(),
                                      [](const HtmlRun* run) { return run->style == kHtmlSubscript; });
        ASSERT_NE(sub, runs.end());
        // The neighbours are dereferenced below, so the subscript must be neither the first nor
        // the last run.
        ASSERT_TRUE(sub != runs.begin() && sub + 1 != runs.end()) << width;
        // The run before may be "H" alone or carry earlier words of the same line, hence the test
        // on its ending rather than on its whole text.
        EXPECT_TRUE(RunText(layout, **(sub - 1)).ends_with(L"H")) << width;
        // Equal edges mean that the runs touch. Had the line broken between them, the right edge
        // of one would not meet the left edge of the next.
        EXPECT_EQ((*(sub - 1))->rect.right, (*sub)->rect.left) << width;
        EXPECT_EQ(RunText(layout, **(sub + 1)), L"O") << width;
        EXPECT_EQ((*(sub + 1))->rect.left, (*sub)->rect.right) << width;
        // Where lines break depends on the width, and spaces at the breaks vanish, so the
        // comparison leaves spaces out and checks that no letter is lost, doubled or out of order.
        std::wstring letters;
        for (const HtmlRun* run : runs) {
            EXPECT_LE(run->rect.right, width) << width;
            for (const wchar_t c : RunText(layout, *run)) {
                if (c != L' ')
                    letters.push_back(c);
            }
        }
        EXPECT_EQ(letters, L"somewordsbeforeH2O,thenmore") << width;
    }
}

// Covers three ways to start a new line: a paragraph, a br and a div. Each word must stand below
// the one before it and at the same left edge.
TEST_F(HtmlLayoutTest, BlocksStartBelowOneAnotherWithSpaceBetweenParagraphs)
{
    const HtmlLayout layout = Lay(L"<p>one</p><p>two</p>three<br>four<div>five</div>");
    const wchar_t* const order[] = {L"one", L"two", L"three", L"four", L"five"};
    const HtmlRun* previous = nullptr;
    for (const wchar_t* word : order) {
        const HtmlRun* run = FindRun(layout, word);
        ASSERT_NE(run, nullptr) << word;
        if (previous) {
            EXPECT_GE(run->rect.top, previous->rect.bottom) << word;
            EXPECT_EQ(run->rect.left, previous->rect.left) << word;
        }
        previous = run;
    }
    // Both gaps run from the bottom of one run to the top of the next. The margin of 2 pixels
    // below keeps a rounding difference from passing as paragraph spacing.
    const int paragraphGap = FindRun(layout, L"two")->rect.top - FindRun(layout, L"one")->rect.bottom;
    const int lineGap = FindRun(layout, L"four")->rect.top - FindRun(layout, L"three")->rect.bottom;
    EXPECT_GT(paragraphGap, lineGap + 2) << "paragraphs are set apart, broken lines are not";
    // The height has to reach at least the bottom of the last line, because the window tests take
    // the scroll range from it.
    EXPECT_GE(layout.height, FindRun(layout, L"five")->rect.bottom);
}

// One source with the style bits and heading level expected on its run "w". Level 0 means that the
// run is in no heading, and the style must match exactly, with no extra bits.
struct StyleCase {
    const wchar_t* source;
    uint16_t style;
    uint8_t heading;
};

TEST_F(HtmlLayoutTest, RunsCarryTheirStyle)
{
    const StyleCase cases[] = {
        {L"x <b>w</b> y", kHtmlBold, 0},
        {L"x <strong>w</strong> y", kHtmlBold, 0},
        {L"x <i>w</i> y", kHtmlItalic, 0},
        {L"x <em>w</em> y", kHtmlItalic, 0},
        {L"x <u>w</u> y", kHtmlUnderline, 0},
        {L"x<sup>w</sup> y", kHtmlSuperscript, 0},
        {L"x<sub>w</sub> y", kHtmlSubscript, 0},
        {L"x <B><I>w</I></B> y", kHtmlBold | kHtmlItalic, 0},
        {L"x <a href=\"t\">w</a> y", kHtmlLink | kHtmlUnderline, 0},
        {L"x <code>w</code> y", kHtmlFixed, 0},
        {L"<pre>w</pre>", kHtmlFixed, 0},
        {L"<h2>w</h2>", kHtmlBold, 2},
        {L"<h6>w</h6>", kHtmlBold, 6},
        {L"<table><tr><th>w</th></tr></table>", kHtmlBold, 0},
    };
    for (const StyleCase& c : cases) {
        // "w" is set off by its markup, so it forms a run of its own that FindRun can match
        // exactly.
        const HtmlLayout layout = Lay(c.source);
        const HtmlRun* run = FindRun(layout, L"w");
        ASSERT_NE(run, nullptr) << c.source;
        EXPECT_EQ(run->style, c.style) << c.source;
        EXPECT_EQ(run->heading, c.heading) << c.source;
        // The "x" before the markup must stay plain, which shows that a style does not leak
        // backwards. The pre, heading and table cases have no "x" and skip this check.
        if (const HtmlRun* plain = FindRun(layout, L"x")) {
            EXPECT_EQ(plain->style, 0) << c.source;
        }
    }
}

TEST_F(HtmlLayoutTest, HeadingsAreLargerAndScriptsSmallerAndShifted)
{
    // Puts normal, subscript and superscript text in one paragraph, so that their heights and
    // positions can be compared directly.
    const HtmlLayout layout = Lay(L"<h1>Title</h1><p>H<sub>2</sub>O and x<sup>n</sup></p>");
    const HtmlRun* title = FindRun(layout, L"Title");
    const HtmlRun* base = FindRun(layout, L"H");
    const HtmlRun* sub = FindRun(layout, L"2");
    const HtmlRun* sup = FindRun(layout, L"n");
    ASSERT_TRUE(title && base && sub && sup);
    const auto height = [](const HtmlRun* run) { return run->rect.bottom - run->rect.top; };
    EXPECT_GT(height(title), height(base));
    EXPECT_LT(height(sub), height(base));
    EXPECT_LT(height(sup), height(base));
    EXPECT_GT(sub->rect.bottom, base->rect.bottom) << "subscript lowered";
    // The right-hand side is the top the superscript would have if centred on the base run. With a
    // base 16 high at top 0 and a superscript 10 high, that is 8 - 5 = 3, so the real top must be
    // less than 3.
    EXPECT_LT(sup->rect.top, base->rect.top + height(base) / 2 - height(sup) / 2) << "superscript raised";
    EXPECT_EQ(sub->rect.left, base->rect.right) << "no space where the source has none";
}

TEST_F(HtmlLayoutTest, DecodesCharacterReferences)
{
    // Beside the named references, the table fixes the edge cases: numbers work in decimal and in
    // hex with either x or X, zero becomes U+FFFD, and an unknown name, a missing semicolon,
    // missing digits or a name in capitals leaves the text as typed.
    const struct {
        const wchar_t* source;
        const wchar_t* shown;
    } cases[] = {
        {L"a&amp;b", L"a&b"},
        {L"&lt;tag&gt;", L"<tag>"},
        {L"&quot;q&quot;&apos;", L"\"q\"'"},
        {L"30&nbsp;mg", L"30\u00A0mg"},
        {L"&copy;&reg;&trade;", L"\u00A9\u00AE\u2122"},
        {L"37&deg;&plusmn;1&micro;g", L"37\u00B0\u00B11\u00B5g"},
        {L"a&middot;b&ndash;c&mdash;d&hellip;", L"a\u00B7b\u2013c\u2014d\u2026"},
        {L"&#65;&#x42;&#X43;", L"ABC"},
        {L"&#x1F600;", L"\U0001F600"},
        {L"&#0;", L"\uFFFD"},
        {L"&bogus;", L"&bogus;"},
        {L"AT&T", L"AT&T"},
        {L"&amp", L"&amp"},
        {L"&#;&#x;", L"&#;&#x;"},
        {L"&AMP;", L"&AMP;"},
    };
    for (const auto& c : cases) {
        const HtmlLayout layout = Lay(std::wstring(L"<p>") + c.source + L"</p>");
        EXPECT_EQ(ShownText(layout), c.shown) << c.source;
    }
}

TEST_F(HtmlLayoutTest, KeepsTheTextOfUnknownTagsAndShowsNoScriptStyleOrHead)
{
    // The cases fix how damaged or unknown markup reads. An unclosed script or comment hides the
    // rest, a "<" followed by a space is text, an image shows its alt text or nothing, and a quote
    // that never closes does not swallow the text after the tag.
    const struct {
        const wchar_t* source;
        const wchar_t* shown;
    } cases[] = {
        {L"<custom attr=1>kept</custom>", L"kept"},
        {L"<font color=red face='x'>kept</font> <span>too</span>", L"kept too"},
        {L"<script>document.write('<p>run</p>')</script>kept", L"kept"},
        {L"<SCRIPT type=\"text/javascript\">if (a</b) x();</SCRIPT >kept", L"kept"},
        {L"<style>p { color: red }</style>kept", L"kept"},
        {L"before<script>never closed", L"before"},
        {L"<html><head><title>Title</title><meta charset=x></head><body>kept</body></html>", L"kept"},
        {L"<!-- <p>hidden</p> -->kept<!-- unterminated", L"kept"},
        {L"<!DOCTYPE html><?xml version='1.0'?>kept", L"kept"},
        {L"<img src=\"http://example.invalid/a.png\" alt=\"a picture\"> <img src=b.png>", L"a picture"},
        {L"a < b and c <= d", L"a < b and c <= d"},
        {L"</p>stray end<p", L"stray end"},
        {L"<p attr=unquoted single='1' double=\"2\" flag>kept", L"kept"},
        {L"<a href=\"x>broken</a> kept", L"broken kept"},
    };
    for (const auto& c : cases) {
        const HtmlLayout layout = Lay(c.source);
        EXPECT_EQ(ShownText(layout), c.shown) << c.source;
    }
}

TEST_F(HtmlLayoutTest, LinksHitTestAndAnchorsGiveTheirPlace)
{
    // The second link has capital letters, single quotes and an escaped ampersand, so its target
    // must come back decoded as page?a=1&b=2.
    std::wstring source = L"<p>Go <a href=\"#end\">to the end</a> or <A HREF='page?a=1&amp;b=2'>away</A></p>";
    // Thirty paragraphs push both anchors far below the top, so a place near zero cannot pass by
    // chance.
    for (int i = 0; i < 30; ++i)
        source.append(L"<p>filler paragraph</p>");
    // Two ways to name a place: an id on an element and an empty named link. The latter holds no
    // text, yet must still give a position.
    source.append(L"<h3 id=\"sec\">Section</h3><p><a name=\"end\"></a>End</p>");
    const HtmlLayout layout = Lay(source);

    const HtmlRun* inside = FindRun(layout, L"to the end");
    const HtmlRun* away = FindRun(layout, L"away");
    ASSERT_TRUE(inside && away);
    EXPECT_STREQ(HtmlLinkAt(layout, Centre(inside->rect)), L"#end");
    EXPECT_STREQ(HtmlLinkAt(layout, Centre(away->rect)), L"page?a=1&b=2");
    EXPECT_EQ(HtmlLinkAt(layout, Centre(FindRun(layout, L"Go")->rect)), nullptr);
    // A point just under the link's box must miss, so the link area does not stretch into the
    // space between lines.
    EXPECT_EQ(HtmlLinkAt(layout, POINT{inside->rect.left, inside->rect.bottom + 2}), nullptr);

    const HtmlRun* end = FindRun(layout, L"End");
    const std::optional<int> endY = HtmlAnchorY(layout, L"end");
    ASSERT_TRUE(end && endY);
    // Together with the next check, this puts the anchor at the top of its text or less than one
    // line above it, so that scrolling there brings the text to the top of the view.
    EXPECT_LE(*endY, end->rect.top);
    EXPECT_GT(*endY, end->rect.top - layout.lineHeight);
    const std::optional<int> sectionY = HtmlAnchorY(layout, L"sec");
    ASSERT_TRUE(sectionY);
    EXPECT_LE(*sectionY, FindRun(layout, L"Section")->rect.top);
    EXPECT_GT(*sectionY, FindRun(layout, L"filler paragraph")->rect.bottom);
    EXPECT_FALSE(HtmlAnchorY(layout, L"End")) << "names are case-sensitive";
    EXPECT_FALSE(HtmlAnchorY(layout, L"missing"));
}

TEST_F(HtmlLayoutTest, ListItemsGetBulletsOrNumbersAndIndent)
{
    // The li elements are left unclosed, so a new item or the end of the list has to close the one
    // before. The first ordered list starts at 3, giving "3." and "4."; the second must count from
    // 1 again.
    const HtmlLayout layout = Lay(L"<p>para</p><ul><li>one</li><li>two<ul><li>inner</ul></ul>"
                                  L"<ol start=3><li>three<li>four</ol><ol><LI>first</ol>");
    const HtmlRun* para = FindRun(layout, L"para");
    ASSERT_NE(para, nullptr);
    const struct {
        const wchar_t* item;
        const wchar_t* marker;
    } items[] = {{L"one", L"\u2022"}, {L"two", L"\u2022"}, {L"inner", L"\u2022"},
                 {L"three", L"3."}, {L"four", L"4."}, {L"first", L"1."}};
    const std::vector<const HtmlRun*> runs = TextRuns(layout);
    for (const auto& expected : items) {
        const HtmlRun* item = FindRun(layout, expected.item);
        ASSERT_NE(item, nullptr) << expected.item;
        EXPECT_GT(item->rect.left, para->rect.left) << expected.item << " indented";
        // Bullets repeat, so the text alone does not identify a marker; it must also share its top
        // edge with the item.
        const auto marker = std::find_if(runs.begin(), runs.end(), [&](const HtmlRun* run) {
            return RunText(layout, *run) == expected.marker && run->rect.top == item->rect.top;
        });
        ASSERT_NE(marker, runs.end()) << expected.item << " has its marker on its line";
        EXPECT_LE((*marker)->rect.right, item->rect.left);
        EXPECT_GE((*marker)->rect.left, para->rect.left);
    }
    EXPECT_GT(FindRun(layout, L"inner")->rect.left, FindRun(layout, L"two")->rect.left) << "nested list further in";
    // "three" follows the end of the nested list, so an equal left edge shows that closing both
    // lists took the indent back to where it was.
    EXPECT_EQ(FindRun(layout, L"three")->rect.left, FindRun(layout, L"one")->rect.left);
}

TEST_F(HtmlLayoutTest, TableCellsStandInColumnsWithinTheWidth)
{
    // The widest text of the first column is in a body cell or the heading, not known beforehand,
    // so the test compares against the larger of the two right edges.
    const HtmlLayout layout = Lay(L"<table border=\"1\" cellpadding=\"2\">"
                                  L"<tr><th>Inhibitor</th><th>Onset</th></tr>"
                                  L"<tr><td>Fluconazole</td><td>within days</td></tr>"
                                  L"<tr><td>Amiodarone</td><td>over several weeks</td></tr></table><p>after</p>");
    const HtmlRun* head1 = FindRun(layout, L"Inhibitor");
    const HtmlRun* head2 = FindRun(layout, L"Onset");
    const HtmlRun* cell1 = FindRun(layout, L"Fluconazole");
    const HtmlRun* cell2 = FindRun(layout, L"within days");
    const HtmlRun* last = FindRun(layout, L"over several weeks");
    const HtmlRun* after = FindRun(layout, L"after");
    ASSERT_TRUE(head1 && head2 && cell1 && cell2 && last && after);
    EXPECT_EQ(head1->rect.left, cell1->rect.left);
    EXPECT_EQ(head2->rect.left, cell2->rect.left);
    EXPECT_EQ(head2->rect.left, last->rect.left);
    EXPECT_GT(head2->rect.left, std::max(head1->rect.right, cell1->rect.right)) << "columns as wide as their content";
    EXPECT_EQ(head1->rect.top, head2->rect.top);
    EXPECT_GE(cell1->rect.top, head1->rect.bottom);
    EXPECT_GE(after->rect.top, last->rect.bottom);
    // Border runs are in layout.runs but not in TextRuns, so they are counted from the full list:
    // three rows of two cells make 6.
    const auto borders = std::count_if(layout.runs.begin(), layout.runs.end(),
                                       [](const HtmlRun& run) { return run.kind == HtmlRunKind::CellBorder; });
    EXPECT_EQ(borders, 6);

    // Too wide for the window: columns narrow and their text wraps inside them.
    constexpr int kNarrow = 120;
    const HtmlLayout narrow = Lay(L"<table><tr><td>first column text</td><td>second column with more words</td></tr></table>",
                                  kNarrow);
    const HtmlRun* first = FindRun(narrow, L"first");
    const HtmlRun* second = FindRun(narrow, L"second");
    ASSERT_TRUE(first && second);
    EXPECT_GT(second->rect.left, first->rect.right);
    EXPECT_EQ(second->rect.top, first->rect.top);
    int lines = 0;
    for (const HtmlRun* run : TextRuns(narrow)) {
        EXPECT_LE(run->rect.right, kNarrow) << std::wstring(RunText(narrow, *run));
        // Lines of the second cell share its left edge, so counting the runs that start there
        // counts its lines.
        if (run->rect.left == second->rect.left)
            ++lines;
    }
    EXPECT_GE(lines, 2) << "the second cell wraps";
}

TEST_F(HtmlLayoutTest, PreformattedTextKeepsItsLinesAndSpaces)
{
    const std::wstring longLine(80, L'x');
    // The source joins five rules: the newline right after the tag is dropped, double spaces stay,
    // a tab at the line start becomes eight spaces, an empty line keeps its height, and 80 letters
    // in a width of 100 stay on one line.
    const HtmlLayout layout = Lay(L"<pre>\na  b\n\tc\n\n" + longLine + L"</pre><p>after</p>", 100);
    const HtmlRun* first = FindRun(layout, L"a  b");
    const HtmlRun* tabbed = FindRun(layout, L"        c");
    const HtmlRun* wide = FindRun(layout, longLine);
    ASSERT_TRUE(first && tabbed && wide);
    EXPECT_EQ(first->style, kHtmlFixed);
    EXPECT_GE(tabbed->rect.top, first->rect.bottom);
    // The gap must be at least one line high; without the empty line, the long line would follow
    // directly below the tabbed one.
    EXPECT_GE(wide->rect.top - tabbed->rect.bottom, tabbed->rect.bottom - tabbed->rect.top) << "the empty line stays";
    EXPECT_GT(wide->rect.right, 100) << "never wrapped";
    EXPECT_EQ(first->rect.top, layout.runs.front().rect.top) << "the newline after <pre> is not a line";

    // A list item's bullet, drawn in another font, leaves the lines measured in theirs.
    const HtmlLayout alone = Lay(L"<pre>a\nmmmm</pre>");
    // The list indent moves the text sideways, so the comparison below is on widths, not
    // positions.
    const HtmlLayout inList = Lay(L"<ul><li><pre>a\nmmmm</pre></ul>");
    const HtmlRun* aloneLine = FindRun(alone, L"mmmm");
    const HtmlRun* listLine = FindRun(inList, L"mmmm");
    ASSERT_TRUE(aloneLine && listLine);
    EXPECT_EQ(listLine->rect.right - listLine->rect.left, aloneLine->rect.right - aloneLine->rect.left);
}

TEST_F(HtmlLayoutTest, MalformedInputLaysOutWithinTheWidth)
{
    // Lists and tables nested 3000 deep. Were each level to add its indent in full, the text would
    // soon leave a width of 200, so the bounds below also check that indentation is limited.
    std::wstring deepLists;
    std::wstring deepTables;
    for (int i = 0; i < 3000; ++i) {
        deepLists.append(L"<ul><li>deep");
        deepTables.append(L"<table><tr><td>cell");
    }
    const std::wstring cases[] = {
        deepLists,
        deepTables,
        std::wstring(5000, L'<'),
        L"<p>text<a href=\"unterminated",
        L"<b><i>crossed</b></i><p>after",
        L"<td>cell outside<tr>row outside</table></td>",
        L"<table><tr><td>a<td>b<tr><td>c</table>text",
        L"&#99999999999; &#xFFFFFFFFF;",
    };
    constexpr int kWidth = 200;
    for (const std::wstring& source : cases) {
        // Each input must still yield something with a height and keep its text inside the window.
        // The other cases cover a tag cut off at the end, crossed tags, cells outside a table and
        // character numbers beyond the Unicode range.
        const HtmlLayout layout = Lay(source, kWidth);
        EXPECT_GT(layout.height, 0);
        for (const HtmlRun* run : TextRuns(layout)) {
            // Failure messages quote 40 characters, as the nested sources run to tens of
            // thousands.
            EXPECT_LE(run->rect.right, kWidth) << source.substr(0, 40);
            EXPECT_GE(run->rect.left, 0) << source.substr(0, 40);
        }
    }
}

// ---------------------------------------------------------------------------
// The window

constexpr int kViewerId = 77;
constexpr wchar_t kParentClass[] = L"HtmlViewTestParent";

// One link notification as the parent received it. The target is copied into a string, so it can
// be checked after the message has been handled.
struct Notified {
    UINT_PTR id;
    HWND from;
    std::wstring target;
};

// These stand outside the fixture because the window procedure is a plain callback with no access
// to the test object. SetUp resets both before each test.
std::vector<Notified> notifications;
// What the parent returns for a tapped link. Nonzero tells the viewer that the parent dealt with
// it; zero leaves a link to an anchor for the viewer to follow.
LRESULT parentAnswer = 0;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hotspot = reinterpret_cast<const NMHOTSPOT*>(lParam);
        // Other notifications carry other structures behind the same header, so the code is
        // checked before the target is read.
        if (hotspot->hdr.code == NM_HOTSPOT) {
            notifications.push_back({hotspot->hdr.idFrom, hotspot->hdr.hwndFrom, hotspot->target});
            return parentAnswer;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Drives a real viewer window. The parent lives for the whole suite and the viewer for one test;
// input is posted, Pump delivers it, and results are read from the scroll bar, from a drawn
// snapshot and from the notifications ParentProc records.
class HtmlViewTest : public testing::Test {
protected:
    ~HtmlViewTest() override { DeleteDC(dc_); }

    // One parent for all the tests: destroying a top-level window costs Wine
    // seconds without a window manager, a child window nothing.
    static void SetUpTestSuite()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW parentClass{};
        parentClass.cbSize = sizeof parentClass;
        parentClass.lpfnWndProc = ParentProc;
        parentClass.hInstance = instance;
        parentClass.lpszClassName = kParentClass;
        RegisterClassExW(&parentClass);
        parent_ = CreateWindowExW(0, kParentClass, L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                  nullptr, instance, nullptr);
    }

    static void TearDownTestSuite()
    {
        // Pumping afterwards clears the messages that destroying the window leaves in the queue.
        DestroyWindow(parent_);
        Pump();
    }

    void SetUp() override
    {
        // SetUpTestSuite cannot stop the tests itself, so a failed registration or creation of the
        // parent shows up here.
        ASSERT_NE(parent_, nullptr);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        ASSERT_TRUE(InitHTMLControl(instance));
        ASSERT_TRUE(InitHTMLControl(instance)) << "a second registration is no failure";
        // For a child window the menu argument is its identifier. It comes back as idFrom in the
        // notifications, where the link test checks it.
        viewer_ = CreateWindowExW(0, DISPLAYCLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 240, 320,
                                  parent_, reinterpret_cast<HMENU>(kViewerId), instance, nullptr);
        ASSERT_NE(viewer_, nullptr);
        // Reset after the viewer exists, so nothing sent during its creation counts towards the
        // test.
        notifications.clear();
        parentAnswer = 0;
        Pump();
    }

    void TearDown() override
    {
        DestroyWindow(viewer_);
        Pump();
    }

    // Delivers messages for any window of this thread and returns once the queue is empty, without
    // waiting for more. Posted input has taken effect when it returns.
    static void Pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Loads the document as the monograph screen does, in pieces.
    void Load(std::initializer_list<const wchar_t*> pieces)
    {
        // Pieces add to what is already there, so the empty text must come first to remove any
        // earlier document.
        SendMessageW(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        for (const wchar_t* piece : pieces)
            ASSERT_TRUE(SendMessageW(viewer_, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(piece)));
        // Marks the source as complete. It must follow the last piece, since a piece may end in
        // the middle of a tag.
        SendMessageW(viewer_, DTM_ENDOFSOURCE, 0, 0);
        Pump();
    }

    // What the viewer shows, laid out here the same way at its present width.
    HtmlLayout Expected(std::wstring_view source)
    {
        // The client area leaves out a scroll bar, so the width depends on the document now
        // loaded. Call this after Load, or after a resize, for positions that match the window.
        RECT client{};
        GetClientRect(viewer_, &client);
        return LayOutHtml(ParseHtml(source), client.right, dc_, fonts_);
    }

    void Click(POINT point)
    {
        // Mouse messages carry client coordinates, while layout positions count from the top of
        // the document. The two agree while the viewer is scrolled to the top, which is where the
        // tests click.
        const LPARAM where = MAKELPARAM(point.x, point.y);
        PostMessageW(viewer_, WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(viewer_, WM_LBUTTONUP, 0, where);
        Pump();
    }

    void Key(WPARAM key)
    {
        PostMessageW(viewer_, WM_KEYDOWN, key, 1);
        Pump();
    }

    SCROLLINFO Scroll() const
    {
        // Starts zeroed, so a failed query reads as no range and position 0. The size field must
        // be set before the call.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(viewer_, SB_VERT, &info);
        return info;
    }

    // The viewer's client as it paints it, a pixel a value.
    std::vector<uint32_t> Snapshot() const
    {
        RECT client{};
        GetClientRect(viewer_, &client);
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = client.right;
        // A negative height makes the bitmap top-down, so the pixels come row by row from the top
        // of the window.
        format.bmiHeader.biHeight = -client.bottom;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(dc_, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ previous = SelectObject(dc_, bitmap);
        SendMessageW(viewer_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
        // GDI may batch its drawing; flushing makes sure it has reached the bitmap before the bits
        // are read directly.
        GdiFlush();
        const auto* pixels = static_cast<const uint32_t*>(bits);
        std::vector<uint32_t> snapshot(pixels, pixels + client.right * client.bottom);
        // A bitmap cannot be deleted while selected into a context, so the previous one goes back
        // first. The pixels were copied above because the bits vanish with the bitmap.
        SelectObject(dc_, previous);
        DeleteObject(bitmap);
        // The top byte of a 32-bit pixel holds no colour and may vary, so it is cleared to let
        // snapshots compare equal and white read as 0xFFFFFF.
        for (uint32_t& pixel : snapshot)
            pixel &= 0xFFFFFF;
        return snapshot;
    }

    int InkedPixels() const
    {
        const std::vector<uint32_t> pixels = Snapshot();
        // Anything not pure white counts as ink, so zero means a blank page.
        return static_cast<int>(std::count_if(pixels.begin(), pixels.end(),
                                              [](uint32_t pixel) { return pixel != 0xFFFFFF; }));
    }

    static inline HWND parent_ = nullptr;
    HWND viewer_ = nullptr;
    HDC dc_ = CreateCompatibleDC(nullptr);
    HtmlFonts fonts_{HtmlBaseFont(dc_)};
};

// Both links stand in the first paragraph, visible without scrolling, and the anchor stands last.
// Sixty paragraphs between them make the document far taller than the 320-pixel window.
std::wstring LongDocument()
{
    std::wstring source = L"<html><body><p>Read <a href=\"#end\">to the end</a> or "
                          L"<a href=\"detail.htm?a=1&amp;b=2\">more</a></p>";
    for (int i = 0; i < 60; ++i)
        source.append(L"<p>filler paragraph ").append(std::to_wstring(i)).append(L"</p>");
    source.append(L"<p><a name=\"end\">End</a></p></body></html>");
    return source;
}

TEST_F(HtmlViewTest, PiecesMakeTheDocumentAndATapOnALinkReachesTheParent)
{
    // The first cut falls inside the attribute name href, so the link works only if the viewer
    // joins the pieces before it parses them.
    Load({L"<html><body><p>Read <a hr", L"ef=\"detail.htm?a=1&amp;b=2\">more</a> here</p>", L"</body></html>"});
    const HtmlLayout expected = Expected(L"<html><body><p>Read <a href=\"detail.htm?a=1&amp;b=2\">more</a> here</p>"
                                         L"</body></html>");
    const HtmlRun* link = FindRun(expected, L"more");
    const HtmlRun* plain = FindRun(expected, L"Read");
    ASSERT_TRUE(link && plain);
    EXPECT_GT(InkedPixels(), 0);

    Click(Centre(plain->rect));
    EXPECT_TRUE(notifications.empty()) << "plain text is no link";
    Click(Centre(link->rect));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].target, L"detail.htm?a=1&b=2");
    EXPECT_EQ(notifications[0].id, static_cast<UINT_PTR>(kViewerId));
    EXPECT_EQ(notifications[0].from, viewer_);
    // The parent answered 0 here, so the viewer was free to act; it still stays put because the
    // target names no anchor in this document.
    EXPECT_EQ(Scroll().nPos, 0) << "a link to another page does not scroll";
}

TEST_F(HtmlViewTest, ALinkToAnAnchorScrollsThereUnlessTheParentHandlesIt)
{
    const std::wstring source = LongDocument();
    Load({source.c_str()});
    const HtmlLayout expected = Expected(source);
    const HtmlRun* link = FindRun(expected, L"to the end");
    const std::optional<int> anchor = HtmlAnchorY(expected, L"end");
    ASSERT_TRUE(link && anchor);
    RECT client{};
    GetClientRect(viewer_, &client);
    ASSERT_GT(expected.height, client.bottom) << "the document must need scrolling";
    // A scroll range includes both ends: a document 1000 pixels high runs from 0 to 999.
    EXPECT_EQ(Scroll().nMax + 1, expected.height);

    // The same link is tapped twice, first with the parent claiming it. The view stays at the top,
    // so the same point hits the link again the second time.
    parentAnswer = 1;
    Click(Centre(link->rect));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].target, L"#end");
    EXPECT_EQ(GetScrollPos(viewer_, SB_VERT), 0) << "the parent handled it";

    parentAnswer = 0;
    Click(Centre(link->rect));
    ASSERT_EQ(notifications.size(), 2u);
    // The anchor is close to the end, where the view cannot go further down than the height less
    // one window. With a height of 2000, a window of 320 and an anchor at 1980, the position is
    // 1680.
    EXPECT_EQ(GetScrollPos(viewer_, SB_VERT), std::min(*anchor, expected.height - static_cast<int>(client.bottom)));
    EXPECT_GT(GetScrollPos(viewer_, SB_VERT), 0);
}

TEST_F(HtmlViewTest, EmptyTextClearsTheViewer)
{
    const std::wstring source = LongDocument();
    Load({source.c_str()});
    const HtmlRun* link = FindRun(Expected(source), L"more");
    ASSERT_NE(link, nullptr);
    // Scrolls away from the top first, so the later check for position 0 shows that clearing
    // resets it.
    Key(VK_DOWN);
    ASSERT_GT(Scroll().nPos, 0);
    ASSERT_GT(InkedPixels(), 0);

    SendMessageW(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    Pump();
    EXPECT_EQ(InkedPixels(), 0);
    EXPECT_EQ(Scroll().nPos, 0);
    EXPECT_EQ(Scroll().nMax, 0);
    Click(Centre(link->rect));
    EXPECT_TRUE(notifications.empty());

    Load({source.c_str()});
    SendMessageW(viewer_, WM_SETTEXT, 0, 0);
    Pump();
    EXPECT_EQ(InkedPixels(), 0) << "a null text clears too";
}

TEST_F(HtmlViewTest, PlainTextShowsItsMarkupAndSetTextShowsHtml)
{
    SendMessageW(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    // A wParam of 1 marks the piece as plain text, where Load passes 0 for HTML. This is why the
    // test sends its messages itself.
    SendMessageW(viewer_, DTM_ADDTEXTW, 1, reinterpret_cast<LPARAM>(L"<b>x</b> & <i>y</i>"));
    SendMessageW(viewer_, DTM_ENDOFSOURCE, 0, 0);
    Pump();
    const std::vector<uint32_t> plain = Snapshot();

    // WM_SETTEXT alone is enough to show a document, with no end-of-source message. The escaped
    // form should draw the same characters as the plain piece above.
    ASSERT_TRUE(SendMessageW(viewer_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"&lt;b>x&lt;/b> &amp; &lt;i>y&lt;/i>")));
    Pump();
    const std::vector<uint32_t> escaped = Snapshot();
    EXPECT_GT(InkedPixels(), 0);
    EXPECT_TRUE(plain == escaped) << "plain text draws as its escaped HTML does";

    // Guards against the comparison above passing because both pictures are alike for another
    // reason: read as HTML, the text is a bold x and an italic y.
    Load({L"<b>x</b> & <i>y</i>"});
    EXPECT_FALSE(plain == Snapshot()) << "the same text as HTML draws differently";
}

TEST_F(HtmlViewTest, KeysAndTheWheelScroll)
{
    const std::wstring source = LongDocument();
    Load({source.c_str()});
    const HtmlLayout expected = Expected(source);
    RECT client{};
    GetClientRect(viewer_, &client);
    // Steps are measured in the layout's own line height, so the expected positions follow the
    // fonts in use.
    const int line = expected.lineHeight;
    const int bottom = expected.height - client.bottom;
    // The number of lines for one wheel notch is a user setting; 3 stands if the query fails.
    UINT wheelLines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0);
    ASSERT_GT(line, 0);

    // Each step starts where the last one ended, so the order matters. Page down moves a window
    // less one line: from line, it reaches client.bottom. Steps past either end stay there, and
    // half a notch does nothing until a second half completes it.
    const struct {
        UINT message;
        WPARAM wParam;
        int position;   // after the step, from the previous one
    } steps[] = {
        {WM_KEYDOWN, VK_DOWN, line},
        {WM_KEYDOWN, VK_DOWN, 2 * line},
        {WM_KEYDOWN, VK_UP, line},
        {WM_KEYDOWN, VK_NEXT, line + client.bottom - line},
        {WM_KEYDOWN, VK_PRIOR, line},
        {WM_KEYDOWN, VK_END, bottom},
        {WM_KEYDOWN, VK_NEXT, bottom},
        {WM_KEYDOWN, VK_HOME, 0},
        {WM_KEYDOWN, VK_UP, 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), static_cast<int>(wheelLines) * line},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), static_cast<int>(wheelLines) * line},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), 0},
    };
    for (const auto& step : steps) {
        PostMessageW(viewer_, step.message, step.wParam, 0);
        Pump();
        EXPECT_EQ(GetScrollPos(viewer_, SB_VERT), step.position) << step.message << " " << step.wParam;
    }
}

TEST_F(HtmlViewTest, ANarrowerWindowLaysTheDocumentOutAgain)
{
    const std::wstring source = LongDocument();
    Load({source.c_str()});
    const int wide = Scroll().nMax;
    // The resize alone must trigger the new layout, as the document is not loaded again.
    SetWindowPos(viewer_, nullptr, 0, 0, 120, 320, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // Taken after the resize, so it is laid out at the new client width.
    const HtmlLayout expected = Expected(source);
    EXPECT_EQ(Scroll().nMax + 1, expected.height);
    // Narrower lines wrap more often, so the document has to grow taller.
    EXPECT_GT(Scroll().nMax, wide);
}

} // namespace

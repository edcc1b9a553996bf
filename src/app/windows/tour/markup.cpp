/*
 * Turns a tour text into paragraphs of styled runs, and a run into the pieces a line may break
 * between. parse cuts the text at blank lines and trims each piece; runs then scans a piece from
 * left to right, one mark at a time. No state is kept between calls, and the results own copies of
 * their text, so the input may go away afterwards.
 */
#include "app/windows/tour/markup.hpp"

namespace app::tour::markup {

namespace {

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

void add(Paragraph& out, Run::Kind kind, std::string_view text) {
    if (text.empty()) return;
    // Plain text that follows plain text (an unclosed mark) stays one run.
    if (kind == Run::Kind::Plain && !out.empty() && out.back().kind == Run::Kind::Plain) {
        out.back().text += text;
        return;
    }
    out.push_back(Run{kind, std::string(text)});
}

}  // namespace

Paragraph runs(std::string_view text) {
    Paragraph out;
    while (!text.empty()) {
        const std::size_t open = text.find_first_of("*[");
        if (open == std::string_view::npos) {
            add(out, Run::Kind::Plain, text);
            break;
        }
        add(out, Run::Kind::Plain, text.substr(0, open));
        const bool bold = text[open] == '*';
        // Starting at open + 1 keeps an opening star from being found as its own closing mark.
        const std::size_t close = text.find(bold ? '*' : ']', open + 1);
        if (close == std::string_view::npos) {
            add(out, Run::Kind::Plain, text.substr(open));
            break;
        }
        // In "[K] to" open is 0 and close is 2, so one character is taken from index 1. An empty
        // pair such as "**" leaves no run, because add drops empty text.
        add(out, bold ? Run::Kind::Bold : Run::Kind::Key, text.substr(open + 1, close - open - 1));
        text.remove_prefix(close + 1);
    }
    return out;
}

std::vector<Paragraph> parse(std::string_view text) {
    std::vector<Paragraph> out;
    while (true) {
        const std::size_t gap = text.find("\n\n");
        const std::string_view paragraph = trim(text.substr(0, gap));
        if (!paragraph.empty()) out.push_back(runs(paragraph));
        // Tested only after the piece is stored, since the last paragraph has no gap behind it.
        if (gap == std::string_view::npos) break;
        text.remove_prefix(gap + 2);
    }
    return out;
}

std::vector<std::string> words(std::string_view run) {
    std::vector<std::string> out;
    while (!run.empty()) {
        const std::size_t space = run.find(' ');
        // Two spaces in a row give a piece of their own: "a  b" becomes "a ", " " and "b".
        const std::size_t end = space == std::string_view::npos ? run.size() : space + 1;
        out.emplace_back(run.substr(0, end));
        run.remove_prefix(end);
    }
    return out;
}

}  // namespace app::tour::markup

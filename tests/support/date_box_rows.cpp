#include "tests/support/date_box_rows.h"

namespace pellomir::testing {
namespace {

using Kind = DateBoxStep::Kind;

DateBoxStep at(std::size_t from, std::size_t to) {
    return {Kind::select, {}, from, to};
}
DateBoxStep typed(std::string_view text) {
    return {Kind::type, text};
}
DateBoxStep pasted(std::string_view text) {
    return {Kind::paste, text};
}
DateBoxStep backspace(int times = 1) {
    return {Kind::backspace, {}, 0, 0, times};
}
DateBoxStep erase() {
    return {Kind::erase};
}
DateBoxStep leave() {
    return {Kind::leave};
}

}  // namespace

const std::vector<DateBoxRow>& dateBoxRows() {
    static const std::vector<DateBoxRow> rows = {
        // Typing.
        {"a whole date", "", {typed("20301231")}, "2030/12/31", 10},
        {"partly filled keeps its prompts", "", {typed("2030")}, "2030/__/__", 5},
        {"letters are refused", "", {typed("ab")}, "____/__/__", 0},
        {"letters between digits are refused", "", {typed("20x3y0z7")}, "2030/7_/__", 6},
        {"more digits than places", "", {typed("2030123145")}, "2030/12/31", 10},
        {"full-width digits are the digits they are", "", {typed("２０３０１２３１")}, "2030/12/31", 10},
        {"typing over a selection empties it first", "2029/02/28", {at(5, 10), typed("1")}, "2029/1_/__", 6},
        {"typing in the middle overwrites", "2029/02/28", {at(2, 2), typed("3")}, "2039/02/28", 3},
        // Separators.
        {"a slash steps over the separator at the caret", "", {typed("203"), at(4, 4), typed("/12")}, "203_/12/__", 8},
        {"a slash after a one-digit month pads it", "", {typed("2030/1/5")}, "2030/01/5_", 9},
        {"leaving the box ends the day too", "", {typed("2030/1/5"), leave()}, "2030/01/05", 10},
        {"2028/2/5 typed", "", {typed("2028/2/5"), leave()}, "2028/02/05", 10},
        {"2027-1-31 typed", "", {typed("2027-1-31")}, "2027/01/31", 10},
        {"dots close the fields as well", "", {typed("2027.1.3.")}, "2027/01/03", 10},
        {"full-width separators", "", {typed("２０２８／２／５"), leave()}, "2028/02/05", 10},
        {"a separator at the start is refused", "", {typed("/-.")}, "____/__/__", 0},
        {"the year is not padded", "", {typed("28/2/5"), leave()}, "28__/02/05", 10},
        {"a one-digit month typed over a full one", "2029/12/28", {typed("2030/1/"), typed("7")}, "2030/01/78", 9},
        {"leaving with nothing typed changes nothing", "2029/02/28", {leave()}, "2029/02/28", 0},
        // Pasting.
        {"2027-1-31 pasted", "", {pasted("2027-1-31")}, "2027/01/31", 10},
        {"2028/2/5 pasted", "", {pasted("2028/2/5")}, "2028/02/05", 10},
        {"2028/2/5 pasted over a date", "2029/12/28", {pasted("2028/2/5")}, "2028/02/05", 10},
        {"full-width digits pasted", "", {pasted("２０３１／７／４")}, "2031/07/04", 10},
        {"only the date of a pasted line", "", {pasted("日期: 2031-07-04\r\n")}, "2031/07/04", 10},
        {"pasted over a selection", "2031/07/04", {at(5, 10), pasted("12")}, "2031/12/__", 8},
        {"a paste without a digit changes nothing", "2031/07/04", {at(3, 3), pasted("abc")}, "2031/07/04", 3},
        // Deleting.
        {"backspace empties the place before the caret", "2029/02/28", {at(10, 10), backspace()}, "2029/02/2_", 9},
        {"backspace steps over a separator", "2029/02/28", {at(5, 5), backspace()}, "202_/02/28", 3},
        {"backspace at the start does nothing", "2029/02/28", {backspace()}, "2029/02/28", 0},
        {"deleting every digit leaves only prompts", "2029/02/28", {at(10, 10), backspace(10)}, "____/__/__", 0},
        {"backspace on a selection empties it", "2029/02/28", {at(3, 6), backspace()}, "202_/_2/28", 3},
        {"delete empties the place at the caret", "2029/02/28", {erase()}, "_029/02/28", 0},
        {"delete on a separator keeps it", "2029/02/28", {at(4, 4), erase()}, "2029/02/28", 4},
        {"delete of a selection over a separator", "2029/02/28", {at(3, 6), erase()}, "202_/_2/28", 3},
        {"delete of the whole text", "2029/02/28", {at(0, 10), erase()}, "____/__/__", 0},
        {"a deleted month digit, then leaving", "2029/12/28", {at(6, 6), erase(), leave()}, "2029/01/28", 8},
    };
    return rows;
}

std::u32string codePointsOf(std::string_view utf8) {
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

}  // namespace pellomir::testing

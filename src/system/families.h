// Which registry values an apply replaces: the family tables of the two scopes,
// the words that keep symbol and icon fonts out, and the test that puts them
// together. All comparisons are byte-wise and case-sensitive, as the registry's
// own spelling of these names never varies.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace ts {

// The Windows user-interface families: scope "ui".
inline constexpr std::array<std::string_view, 9> uiFamilies = {
    "Segoe UI",
    "Segoe UI Light",
    "Segoe UI Semilight",
    "Segoe UI Semibold",
    "Segoe UI Black",
    "Segoe UI Variable",
    "Segoe UI Variable Display",
    "Segoe UI Variable Text",
    "Segoe UI Variable Small",
};

// The common document families that scope "everything" adds.
inline constexpr std::array<std::string_view, 25> everythingFamilies = {
    "Arial",
    "Arial Black",
    "Calibri",
    "Calibri Light",
    "Cambria",
    "Candara",
    "Consolas",
    "Constantia",
    "Corbel",
    "Courier New",
    "Georgia",
    "Microsoft Sans Serif",
    "Tahoma",
    "Times New Roman",
    "Trebuchet MS",
    "Verdana",
    "Comic Sans MS",
    "Segoe Print",
    "Segoe Script",
    "Lucida Console",
    "Lucida Sans Unicode",
    "Franklin Gothic Medium",
    "Gabriola",
    "Ink Free",
    "Bahnschrift",
};

// A registration holding any of these is a symbol, icon or maths font that must
// keep its own glyphs, whatever its family.
inline constexpr std::array<std::string_view, 10> skipWords = {
    "Emoji", "Symbol",  "Historic", "MDL2",      "Fluent",
    "Icons", "Marlett", "Webdings", "Wingdings", "Math",
};

// The families a scope replaces: uiFamilies, then for "everything" (exactly)
// everythingFamilies, each in table order.
std::vector<std::string_view> familiesOf(std::string_view scope);

// Whether a registration value name such as "Segoe UI Bold (TrueType)" belongs to
// one of the families: no skip word anywhere in it, and the name without its last
// " (...)" tail equal to a family or starting with a family and a space.
bool matchesFamily(std::string_view name, std::span<const std::string_view> families);

}  // namespace ts

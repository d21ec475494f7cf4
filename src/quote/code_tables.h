#pragma once

#include <optional>
#include <string>
#include <vector>

struct CodeLabel {
    std::string code;
    std::string label;
};

using CodeTable = std::vector<CodeLabel>;

// Customer VAT categories and identity document types, by their electronic-invoice codes.
extern const CodeTable ivaCategories;
extern const CodeTable documentTypes;

// The code of the first row with exactly this label; empty when none.
std::string codeForLabel(const CodeTable& table, const std::string& label);
// The label of the first row with exactly this code; nothing when none.
std::optional<std::string> labelForCode(const CodeTable& table, const std::string& code);

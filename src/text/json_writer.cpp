// Placeholder until the JSON writer lands: enough for compact ASCII replies.
#include "text/json_writer.h"

namespace ts {

std::string jsonQuote(std::string_view text) { return "\"" + std::string(text) + "\""; }

void jsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!stack_.empty()) {
    if (!stack_.back().empty) out_ += ',';
    stack_.back().empty = false;
  }
}
void jsonWriter::newline() {}
jsonWriter& jsonWriter::beginObject() { beforeValue(); out_ += '{'; stack_.push_back({}); return *this; }
jsonWriter& jsonWriter::endObject() { stack_.pop_back(); out_ += '}'; return *this; }
jsonWriter& jsonWriter::beginArray() { beforeValue(); out_ += '['; stack_.push_back({}); return *this; }
jsonWriter& jsonWriter::endArray() { stack_.pop_back(); out_ += ']'; return *this; }
jsonWriter& jsonWriter::key(std::string_view name) { beforeValue(); out_ += jsonQuote(name) + ':'; afterKey_ = true; return *this; }
jsonWriter& jsonWriter::string(std::string_view text) { beforeValue(); out_ += jsonQuote(text); return *this; }
jsonWriter& jsonWriter::boolean(bool value) { beforeValue(); out_ += value ? "true" : "false"; return *this; }
jsonWriter& jsonWriter::integer(std::int64_t value) { beforeValue(); out_ += std::to_string(value); return *this; }
jsonWriter& jsonWriter::null() { beforeValue(); out_ += "null"; return *this; }

}  // namespace ts

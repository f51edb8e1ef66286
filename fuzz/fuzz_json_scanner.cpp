// Our JSON scanner held to the library's parser on every input: the same texts admitted and the same
// values. A target of its own, as the reads of lists (fuzz_json_lists.cpp): each compares every input
// with the library's reading, which would slow the tolerant readers' target as much.

#include "core/utils/json_scanner.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <string_view>

namespace orvia::fuzz {

// The scanner admits what the library's parser admits, and reads it into the same tree (compared as
// text, which tells 1 from 1.0 and keeps the members' order).
void readJsonScanner(const QByteArray& bytes) {
    Json scanned;
    nlohmann::detail::json_sax_dom_parser<Json> builder(scanned, false);
    const bool ok = json::scan(std::string_view(bytes.constData(), std::size_t(bytes.size())), builder) &&
                    !builder.is_errored();
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (ok == parsed.is_discarded())
        fail("the scanner admits other texts than the library's parser");
    if (ok && scanned.dump() != parsed.dump())
        fail("the scanner reads another value than the library's parser");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readJsonScanner)

// Pure XML text handling for the settings files: parsing with every external and entity feature
// off, and serialisation. No disk access here, so it can be tested on strings alone.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <libxml/tree.h>

namespace LibQELData {
namespace XmlText {

// Bounds on what a settings document may hold.
constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxFieldBytes = 4096;
constexpr std::size_t kMaxListEntries = 4096;
// The parser checks each attribute against the ones before it, which is quadratic in their
// number; no settings element has more than a handful.
constexpr std::size_t kMaxAttributesPerElement = 64;

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Parses a complete document. Null, with error describing why, for malformed or oversized text,
// for an element with too many attributes (refused before parsing) and for any document type
// declaration (which is where entities would be declared).
DocPtr Parse(const std::string& text, std::string& error);

// An empty document whose root element has the given name.
DocPtr NewDocument(const char* rootName);

// The document as UTF-8 text with an XML declaration, indented.
bool Serialize(xmlDoc* doc, std::string& text);

}  // namespace XmlText
}  // namespace LibQELData

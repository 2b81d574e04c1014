#include "XmlText.h"

#include <mutex>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace LibQELData {
namespace XmlText {
namespace {

// Parser state shared with the SAX hooks through ctxt->_private.
struct ParseState {
  bool doctypeSeen = false;
  std::string firstError;
};

ParseState* StateOf(void* userData) {
  auto* ctxt = static_cast<xmlParserCtxt*>(userData);
  return static_cast<ParseState*>(ctxt->_private);
}

// A document type declaration is refused outright: that is the only place where entities or an
// external subset could be declared, so refusing it rules out entity expansion and file access.
void OnDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  StateOf(userData)->doctypeSeen = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(userData));
}

void OnEntityDecl(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  StateOf(userData)->doctypeSeen = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(userData));
}

// Keeps the first error for the caller's log line instead of printing it.
void OnError(void* userData, xmlError* error) {
  ParseState* state = StateOf(userData);
  if (state->firstError.empty() && error != nullptr && error->message != nullptr) {
    state->firstError = "line " + std::to_string(error->line) + ": " + error->message;
    while (!state->firstError.empty() && state->firstError.back() == '\n') {
      state->firstError.pop_back();
    }
  }
}

// One linear pass over the text: the most attributes in one start tag. Comments, processing
// instructions, CDATA sections and quoted values are skipped; anything the parser would refuse
// anyway may be miscounted, which only matters if it is refused here instead.
std::size_t MostAttributesInOneTag(const std::string& text) {
  std::size_t most = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipPast = [&](const char* end) {
    std::size_t at = text.find(end, i);
    i = at == std::string::npos ? n : at + std::char_traits<char>::length(end);
  };
  while (i < n) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      skipPast("?>");
    } else {
      std::size_t count = 0;
      char quote = 0;
      for (++i; i < n; ++i) {
        const char c = text[i];
        if (quote != 0) {
          if (c == quote) {
            quote = 0;
          }
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          ++count;
        } else if (c == '>' || c == '<') {
          break;
        }
      }
      if (count > most) {
        most = count;
      }
    }
  }
  return most;
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

DocPtr Parse(const std::string& text, std::string& error) {
  InitOnce();
  if (text.size() > kMaxDocumentBytes) {
    error = "document larger than " + std::to_string(kMaxDocumentBytes) + " bytes";
    return nullptr;
  }
  if (MostAttributesInOneTag(text) > kMaxAttributesPerElement) {
    error = "an element with more than " + std::to_string(kMaxAttributesPerElement) +
            " attributes";
    return nullptr;
  }
  xmlParserCtxt* ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  ParseState state;
  ctxt->_private = &state;
  ctxt->sax->internalSubset = OnDoctype;
  ctxt->sax->externalSubset = OnDoctype;
  ctxt->sax->entityDecl = OnEntityDecl;
  ctxt->sax->serror = OnError;
  // Never XML_PARSE_NOENT, DTDLOAD, DTDATTR, XINCLUDE or HUGE.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_NOCDATA;
  DocPtr doc(xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                               options));
  const bool wellFormed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);

  if (state.doctypeSeen || (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr))) {
    error = "document type declarations are not accepted";
    return nullptr;
  }
  if (!doc || !wellFormed || xmlDocGetRootElement(doc.get()) == nullptr) {
    error = state.firstError.empty() ? "not a well-formed document" : state.firstError;
    return nullptr;
  }
  return doc;
}

DocPtr NewDocument(const char* rootName) {
  DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
  if (!doc) {
    return nullptr;
  }
  xmlNode* root = xmlNewDocNode(doc.get(), nullptr, BAD_CAST rootName, nullptr);
  if (root == nullptr) {
    return nullptr;
  }
  xmlDocSetRootElement(doc.get(), root);
  return doc;
}

bool Serialize(xmlDoc* doc, std::string& text) {
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
  if (buffer == nullptr || size < 0) {
    xmlFree(buffer);
    return false;
  }
  text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  xmlFree(buffer);
  return true;
}

}  // namespace XmlText
}  // namespace LibQELData

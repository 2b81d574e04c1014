/*
 * Reads and writes the typed fields of a settings document on libxml2 trees. The Read functions
 * find a child element or attribute, take its text, check it, and only then store it in the
 * caller's variable. The Add and Set functions build the tree for saving. Every refusal goes
 * through Reject, which logs it and returns false, so a reader can end with return Reject(...) and
 * a chain of reads can stop at the first false. A missing optional field is not a failure: the
 * caller's preset value stays.
 */
#include "XmlFields.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include "QELLog.h"
#include "XmlText.h"

namespace LibQELData {
namespace XmlFields {
namespace {

// Takes a string that libxml2 allocated, copies it and frees it, so callers never hold the raw
// pointer; a null result becomes an empty string.
std::string Owned(xmlChar* text) {
  std::string value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return value;
}

bool CheckText(const char* name, const std::string& value) {
  if (!IsStorableText(value)) {
    return Reject(std::string("text of ") + name + " is too long or holds control characters");
  }
  return true;
}

// The logged text is cut to its first 32 bytes, so an oversized field cannot flood the log line.
bool CheckInt(const char* name, const std::string& text, int min, int max, int& value) {
  if (!ParseDecimal(text, min, max, value)) {
    return Reject(std::string(name) + " \"" + text.substr(0, 32) + "\" is not a number from " +
                  std::to_string(min) + " to " + std::to_string(max));
  }
  return true;
}

}  // namespace

bool Reject(const std::string& what) {
  CQELLog::WriteLine("Settings rejected: " + what, QEL_LOG_FAILURE, "LibQELData", false);
  return false;
}

// The byte limit is checked before UTF-8 validation. The loop reads bytes as unsigned, so the
// bytes of multi-byte characters (0x80 and above) pass; only bytes below 0x20 other than tab, line
// feed and carriage return fail.
bool IsStorableText(const std::string& text) {
  if (text.size() > XmlText::kMaxFieldBytes ||
      !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return false;
  }
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      return false;
    }
  }
  return true;
}

// Trims blanks, then allows one leading sign followed by digits only. The 12-character cap keeps
// the text short, and strtol's errno catches overflow of long. Example: " +42 " becomes "+42", is
// parsed as 42 and is accepted if 42 lies within [min, max]; "-" or "4 2" fail.
bool ParseDecimal(const std::string& text, int min, int max, int& value) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos) {
    return false;
  }
  std::string digits = text.substr(begin, end - begin + 1);
  std::size_t first = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  if (first == digits.size() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789", first) != std::string::npos) {
    return false;
  }
  errno = 0;
  long parsed = std::strtol(digits.c_str(), nullptr, 10);
  if (errno != 0 || parsed < min || parsed > max) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// The text must be one or two hour digits, a colon and exactly two minute digits, with no blanks
// or sign. Example: "7:05" gives 7 * 60 + 5 = 425. "24:00" gives 1440, the largest accepted, while
// "24:01" passes both field ranges but fails the total check.
bool ParseClock(const std::string& text, int& minutes) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
    return false;
  }
  int hours = 0;
  int mins = 0;
  if (!ParseDecimal(text.substr(0, colon), 0, 24, hours) ||
      !ParseDecimal(text.substr(colon + 1), 0, 59, mins) ||
      text.find_first_not_of("0123456789:") != std::string::npos) {
    return false;
  }
  if (hours * 60 + mins > 24 * 60) {
    return false;
  }
  minutes = hours * 60 + mins;
  return true;
}

// Inverse of ParseClock for 0 .. 1440: 425 becomes "07:05" and 1440 becomes "24:00".
std::string FormatClock(int minutes) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

xmlNode* FindChild(xmlNode* parent, const char* name) {
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST name)) {
      return child;
    }
  }
  return nullptr;
}

// Only matching elements count towards the limit. The refusal comes when the 4097th is met, after
// the earlier ones were already visited, so visit's effects on them remain.
bool ForEachChild(xmlNode* parent, const char* name, const std::function<bool(xmlNode*)>& visit) {
  std::size_t count = 0;
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !xmlStrEqual(child->name, BAD_CAST name)) {
      continue;
    }
    if (++count > XmlText::kMaxListEntries) {
      return Reject(std::string("more than ") + std::to_string(XmlText::kMaxListEntries) + " " +
                    name + " elements");
    }
    if (!visit(child)) {
      return false;
    }
  }
  return true;
}

// value is assigned only after the check passes, so a refused element leaves the caller's value as
// it was.
bool ReadText(xmlNode* parent, const char* name, std::string& value) {
  xmlNode* child = FindChild(parent, name);
  if (child == nullptr) {
    return true;
  }
  std::string text = Owned(xmlNodeGetContent(child));
  if (!CheckText(name, text)) {
    return false;
  }
  value = text;
  return true;
}

bool ReadInt(xmlNode* parent, const char* name, int min, int max, int& value) {
  xmlNode* child = FindChild(parent, name);
  if (child == nullptr) {
    return true;
  }
  return CheckInt(name, Owned(xmlNodeGetContent(child)), min, max, value);
}

// xmlHasProp tells a missing attribute apart from an empty one, so an empty value is read and
// checked like any other.
bool ReadAttrText(xmlNode* node, const char* name, bool required, std::string& value) {
  if (!xmlHasProp(node, BAD_CAST name)) {
    return required ? Reject(std::string("attribute ") + name + " missing") : true;
  }
  std::string text = Owned(xmlGetProp(node, BAD_CAST name));
  if (!CheckText(name, text)) {
    return false;
  }
  value = text;
  return true;
}

bool ReadAttrInt(xmlNode* node, const char* name, bool required, int min, int max, int& value) {
  if (!xmlHasProp(node, BAD_CAST name)) {
    return required ? Reject(std::string("attribute ") + name + " missing") : true;
  }
  return CheckInt(name, Owned(xmlGetProp(node, BAD_CAST name)), min, max, value);
}

void AddText(xmlNode* parent, const char* name, const std::string& value) {
  xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST value.c_str());
}

void AddInt(xmlNode* parent, const char* name, int value) {
  AddText(parent, name, std::to_string(value));
}

xmlNode* AddElement(xmlNode* parent, const char* name) {
  return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
}

void SetAttrText(xmlNode* node, const char* name, const std::string& value) {
  xmlNewProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

void SetAttrInt(xmlNode* node, const char* name, int value) {
  SetAttrText(node, name, std::to_string(value));
}

}  // namespace XmlFields
}  // namespace LibQELData

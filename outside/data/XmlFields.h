// Reading and writing the typed fields of a settings document: text and decimal integers, as
// child elements or attributes, with the bounds every settings file shares. A rejected field is
// written to the log at level 2 with its name and the reason.
#pragma once

#include <functional>
#include <string>

#include <libxml/tree.h>

namespace LibQELData {
namespace XmlFields {

// A string the files can hold: at most kMaxFieldBytes of UTF-8 without the control characters
// that XML 1.0 cannot carry (tab, line feed and carriage return are fine).
bool IsStorableText(const std::string& text);

// Decimal integer, optional sign, surrounding blanks allowed; within [min, max].
bool ParseDecimal(const std::string& text, int min, int max, int& value);

// "HH:MM" to minutes after midnight (0 .. 1440) and back.
bool ParseClock(const std::string& text, int& minutes);
std::string FormatClock(int minutes);

// First child element with this name, or null.
xmlNode* FindChild(xmlNode* parent, const char* name);

// Calls visit for each child element with this name, in document order. Fails (false) when there
// are more than kMaxListEntries of them or when visit returns false.
bool ForEachChild(xmlNode* parent, const char* name, const std::function<bool(xmlNode*)>& visit);

// Child element text. A missing element leaves value unchanged and succeeds.
bool ReadText(xmlNode* parent, const char* name, std::string& value);
bool ReadInt(xmlNode* parent, const char* name, int min, int max, int& value);

// Attribute values. A missing attribute fails when required, else leaves value unchanged.
bool ReadAttrText(xmlNode* node, const char* name, bool required, std::string& value);
bool ReadAttrInt(xmlNode* node, const char* name, bool required, int min, int max, int& value);

void AddText(xmlNode* parent, const char* name, const std::string& value);
void AddInt(xmlNode* parent, const char* name, int value);
xmlNode* AddElement(xmlNode* parent, const char* name);
void SetAttrText(xmlNode* node, const char* name, const std::string& value);
void SetAttrInt(xmlNode* node, const char* name, int value);

// Logs a rejected value (level 2) and returns false, for the classes' own checks.
bool Reject(const std::string& what);

}  // namespace XmlFields
}  // namespace LibQELData

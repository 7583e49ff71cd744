#pragma once
// Escaping for served pages (script strings, XML/HTML attributes), URLs and
// file names.

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// For text placed inside a quoted script string in a served page: "<", ">",
// "&", double and single quote, backslash and every control character become
// \xHH; U+2028 and U+2029 become \u2028 and \u2029. Nothing can end the
// string or the script element.
std::string ScriptEscape(std::string_view text);

// < > & " LF CR as &lt; &gt; &amp; &quot; &#10; &#13;.
std::string XmlEscape(std::string_view text);
// The reverse of XmlEscape plus &apos;, entity names in any letter case;
// other "&" sequences are kept as they are.
std::string XmlUnescape(std::string_view text);

// Every byte outside letters, digits and ! ' ( ) * - . _ ~ as %HH.
std::string UrlEncode(std::string_view text);
// "+" is a blank, %HH that byte (an invalid pair gives "?"); the bytes are
// then read as UTF-8 (ill-formed sequences become U+FFFD).
std::string UrlDecode(std::string_view text);
// %HH becomes the character with code HH (an invalid pair leaves the "%");
// no "+" rule and no UTF-8 step. The inverse of FileNameEscape.
std::string PercentDecodeBytes(std::string_view text);
// A request path percent-decoded into UTF-8 ("+" stays); nullopt when the
// bytes are not UTF-8 or hold a control character (C0, DEL or C1).
std::optional<std::string> DecodeWebPath(std::string_view path);
// / \ ? * : | " < > % as %HH so that any name can be a file name.
std::string FileNameEscape(std::string_view text);

}  // namespace vl

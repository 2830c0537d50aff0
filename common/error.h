#pragma once

#include <stdexcept>
#include <string>

namespace velto {

// Base of every error the engine raises. It carries a class name for display, so the console
// program can print "ClassName: message" the way users of the IDE are used to.
class EVeltoError : public std::runtime_error {
public:
    explicit EVeltoError(const std::string& AMessage) : EVeltoError("Exception", AMessage) {}
    EVeltoError(std::string AClassName, const std::string& AMessage)
        : std::runtime_error(AMessage), FClassName(std::move(AClassName)) {}

    const std::string& ClassName() const noexcept { return FClassName; }

private:
    std::string FClassName;
};

// The text in single quotes, a quote inside it doubled: 'it''s'.
inline std::string QuotedStr(const std::string& AText) {
    std::string out = "'";
    for (char c : AText) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// A required input file is missing: message is the path in single quotes + " is not exist".
class EFileNotExist : public EVeltoError {
public:
    explicit EFileNotExist(const std::string& APath)
        : EVeltoError("Exception", QuotedStr(APath) + " is not exist"), FPath(APath) {}
    const std::string& Path() const noexcept { return FPath; }

private:
    std::string FPath;
};

// File-system failure (open, create, read, write, rename); the message names the file.
class EFileError : public EVeltoError {
public:
    explicit EFileError(const std::string& AMessage) : EVeltoError("EFileError", AMessage) {}
};

// A document that is not well-formed XML; the message names the file and the position.
class EXMLParseError : public EVeltoError {
public:
    explicit EXMLParseError(const std::string& AMessage)
        : EVeltoError("EXMLParseError", AMessage) {}
};

// An XML node used in a way its content does not allow (reading the text of a non-text element).
class EXMLDocError : public EVeltoError {
public:
    explicit EXMLDocError(const std::string& AMessage) : EVeltoError("EXMLDocError", AMessage) {}
};

// Text that cannot be converted between encodings.
class EEncodingError : public EVeltoError {
public:
    explicit EEncodingError(const std::string& AMessage)
        : EVeltoError("EEncodingError", AMessage) {}
};

// Index outside a list's range.
class EListError : public EVeltoError {
public:
    explicit EListError(const std::string& AMessage) : EVeltoError("EListError", AMessage) {}
};

} // namespace velto

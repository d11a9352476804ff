#pragma once
// The serializers of the value types a profile can hold.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TypeSerializer.h"
#include "platform/time/CTime.h"

namespace settings {

using ParamMap = std::map<CString, std::any>;

// The text of a value node: its text content, empty without a node.
CString nodeText(const xercesc::DOMNode* node);
// strtoul's reading at 32 bits: blanks and a sign accepted, a negative value
// wraps, an out-of-range one gives 0xFFFFFFFF.
uint32_t toUInt32(const CString& text);

class int64Serializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

// Version 1: Base64 of the UTF-16LE units and one zero unit; other versions
// the text itself.
class CStringSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

class boolSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

class DWORDSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

class size_tSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

class intSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

// Seconds since 1970-01-01 00:00:00 UTC.
class CTimeSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

// A nested parameter list.
class ParamMapSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

// "<vector>", then "<value>...</value>" and a line feed per element, then
// "</vector>" and a line feed.
template <class T>
class vectorSerializer : public TypeSerializer {
public:
    explicit vectorSerializer(std::shared_ptr<const TypeSerializer> element) : element_(std::move(element)) {}

    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override {
        output.markup(u"<vector>");
        for (const T& item : std::any_cast<const std::vector<T>&>(value)) {
            output.markup(u"<value>");
            element_->write(std::any(item), output, version);
            output.markup(u"</value>\n");
        }
        output.markup(u"</vector>\n");
    }

    std::any read(const xercesc::DOMNode* node, int64_t version) const override {
        std::vector<T> items;
        for (const xercesc::DOMNode* child = node ? node->getFirstChild() : nullptr; child;
             child = child->getNextSibling()) {
            if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
            items.push_back(std::any_cast<T>(element_->read(child->getFirstChild(), version)));
        }
        return items;
    }

private:
    std::shared_ptr<const TypeSerializer> element_;
};

// The number as unsigned 32-bit decimal.
template <class E>
class enumSerializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t) const override {
        const CString text = CString::fromUtf8(std::to_string(static_cast<uint32_t>(std::any_cast<E>(value))));
        output.markup(text.view());
    }
    std::any read(const xercesc::DOMNode* node, int64_t) const override {
        return static_cast<E>(toUInt32(nodeText(node)));
    }
};

namespace details {

// A byte string as Base64, whatever the version.
class std_string_serializer : public TypeSerializer {
public:
    void write(const std::any& value, ProfileTextOutput& output, int64_t version) const override;
    std::any read(const xercesc::DOMNode* node, int64_t version) const override;
};

}  // namespace details

}  // namespace settings

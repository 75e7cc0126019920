/*
 * Reads an archive's text with a size limit and works out which class stands behind each class
 * number in it. ReadArchiveText loads the text; DeclaredArchiveClasses hands it to a Scanner,
 * which walks the tags once and keeps a stack with the class, if known, of each open element. A
 * start tag's class follows from its parent's class and its own name through kChildren, and its
 * class number is then checked against the list built so far. The first violation stops the walk
 * with a reason in the error string.
 */
#include "model/ArchiveSchema.h"

#include <cstring>
#include <istream>
#include <optional>

namespace {

// Instrument files are a few hundred kilobytes; a whole-kit file with long envelopes stays far
// below this.
constexpr size_t kMaximumArchiveBytes = 64u << 20;

using Class = ArchiveClass;

// One row of the grammar. The parent belongs to the key because a name alone is ambiguous: "px"
// holds a ControlPoint under ControlPointPtr but a MetallicParam under MetallicPtr.
struct Child {
    Class parent;
    const char* name;
    Class child;
    bool pointer = false;  // the element is a pointer: every one names its class
};

// Every element that holds an object, by the class of its parent. Elements not listed hold
// numbers or text.
const Child kChildren[] = {
    {Class::ParameterDrum, "VoiceParam", Class::VoiceList, true},
    {Class::ParameterDrum, "NoiseGeneratorParam", Class::NoiseGeneratorParam, true},
    {Class::VoiceList, "item", Class::VoiceParam, true},
    {Class::VoiceParam, "m_partialParam1", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam2", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam3", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam4", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam5", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam6", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam7", Class::PartialParam},
    {Class::VoiceParam, "m_partialParam8", Class::PartialParam},
    {Class::PartialParam, "m_metallic", Class::MetallicParam},
    {Class::PartialParam, "m_pitchEnv", Class::EnvParam},
    {Class::PartialParam, "m_oscVcaParam", Class::EnvParam},
    {Class::PartialParam, "m_waveShaping", Class::WaveShapingParam},
    {Class::PartialParam, "m_biquad1", Class::BiquadParam},
    {Class::PartialParam, "m_biquad2", Class::BiquadParam},
    {Class::PartialParam, "m_vcfParam", Class::VCFParam},
    {Class::PartialParam, "m_vcaParam", Class::VCAParam},
    {Class::EnvParam, "m_controlPoints", Class::ControlPointList},
    {Class::WaveShapingParam, "m_controlPoints", Class::ControlPointList},
    {Class::VCFParam, "m_VCFFcEnv", Class::EnvParam},
    {Class::VCAParam, "m_envParam", Class::EnvParam},
    {Class::ControlPointList, "list", Class::ControlPointVector},
    {Class::ControlPointVector, "item", Class::ControlPointPtr},
    {Class::ControlPointPtr, "px", Class::ControlPoint, true},
    {Class::ControlPoint, "bpPoint", Class::PixelPoint},
    {Class::NoiseGeneratorParam, "Metallic", Class::MetallicVector},
    {Class::MetallicVector, "item", Class::MetallicPtr},
    {Class::MetallicPtr, "px", Class::MetallicParam, true},
};

// An empty parent means an element without a known class, so everything nested below such an
// element is classless as well.
const Child* FindChild(const std::optional<Class>& parent, const std::string& name) {
    if (!parent) return nullptr;
    for (const Child& c : kChildren)
        if (c.parent == *parent && name == c.name) return &c;
    return nullptr;
}

// The depth is the number of elements already open. At 1 the tag sits directly inside the
// outermost element, where "Root" alone is accepted and the table is not consulted.
std::optional<Class> ChildClass(const std::optional<Class>& parent, const std::string& name, int depth) {
    if (depth == 1) return name == "Root" ? std::optional<Class>(Class::ParameterDrum) : std::nullopt;
    const Child* child = FindChild(parent, name);
    return child ? std::optional<Class>(child->child) : std::nullopt;
}

// As the archive's own grammar sees names, or wider: it takes bytes above 127 as letters, so
// they must count towards a name's length here too.
bool IsNameChar(char c) {
    // The cast matters where char is signed: bytes from 0x80 up are negative there and would fail
    // the comparison.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// Six characters at most keep the sum far inside the range of long, so no overflow check is
// needed. "-1" gives -1, while an empty string, a lone "-" and "12a" are refused.
bool ParseClassNumber(const std::string& value, long& number) {
    if (value.empty() || value.size() > 6) return false;
    size_t i = value[0] == '-' ? 1 : 0;
    if (i == value.size()) return false;
    number = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
        number = number * 10 + (value[i] - '0');
    }
    if (value[0] == '-') number = -number;
    return true;
}

// Holds references to the caller's text, class list and error string, so it must not outlive them.
class Scanner {
public:
    Scanner(const std::string& text, std::vector<Class>& classes, std::string& error)
        : m_text(text), m_classes(classes), m_error(error) {}

    // Each branch leaves the position at or before the next '<', from which the search goes on.
    // Text that ends in the middle of a tag is not an error here; the result is then true with the
    // classes met so far.
    bool Run() {
        size_t pos = 0;
        while ((pos = m_text.find('<', pos)) != std::string::npos) {
            ++pos;
            if (pos >= m_text.size()) return true;
            const char kind = m_text[pos];
            // Declarations and processing instructions open no element, so they are passed over
            // without touching the stack.
            if (kind == '?' || kind == '!') {
                pos = m_text.find('>', pos);
                if (pos == std::string::npos) return true;
                continue;
            }
            if (kind == '/') {
                const size_t nameStart = pos + 1;
                while (pos + 1 < m_text.size() && IsNameChar(m_text[pos + 1])) ++pos;
                // The position rests on the last character of the name, hence the + 1: for "/item"
                // the difference is 4.
                if (pos + 1 - nameStart > kMaximumElementName) return Fail("element name too long");
                // A closing tag with nothing open is ignored, since pop_back on an empty vector is
                // undefined.
                if (!m_stack.empty()) m_stack.pop_back();
                continue;
            }
            if (!StartTag(pos)) return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }

    // Takes the position just after '<' and moves it to the closing '>' or the end of the text.
    // The parent is the top of the stack, so it must be read before this element is pushed.
    bool StartTag(size_t& pos) {
        const size_t nameStart = pos;
        while (pos < m_text.size() && IsNameChar(m_text[pos])) ++pos;
        const std::string name = m_text.substr(nameStart, pos - nameStart);
        if (name.size() > kMaximumElementName) return Fail("element name too long");
        const std::optional<Class> parent = m_stack.empty() ? std::nullopt : m_stack.back();
        const std::optional<Class> own = ChildClass(parent, name, static_cast<int>(m_stack.size()));
        const Child* child = m_stack.size() > 1 ? FindChild(parent, name) : nullptr;
        // Without its class attribute the reader would take the class number of the tag before.
        bool classNamed = false;
        bool selfClosing = false;
        while (pos < m_text.size()) {
            const char c = m_text[pos];
            if (c == '>') break;
            // Quoted values are skipped whole further down, so a '/' or '>' inside one neither
            // marks the tag as self-closing nor ends it.
            if (c == '/') {
                selfClosing = true;
                ++pos;
                continue;
            }
            if (!IsNameChar(c)) {
                ++pos;
                continue;
            }
            const size_t attributeStart = pos;
            while (pos < m_text.size() && IsNameChar(m_text[pos])) ++pos;
            const std::string attribute = m_text.substr(attributeStart, pos - attributeStart);
            while (pos < m_text.size() && (m_text[pos] == '=' || m_text[pos] == ' ')) ++pos;
            // An attribute without a quoted value is dropped, and scanning resumes at the current
            // character.
            if (pos >= m_text.size() || (m_text[pos] != '"' && m_text[pos] != '\'')) continue;
            const char quote = m_text[pos++];
            const size_t valueEnd = m_text.find(quote, pos);
            if (valueEnd == std::string::npos) return true;  // the reader reports the damage
            const std::string value = m_text.substr(pos, valueEnd - pos);
            pos = valueEnd + 1;
            if (attribute == "class_id" || attribute == "class_id_reference") {
                if (!ClassAttribute(attribute, value, own)) return false;
                classNamed = true;
            }
        }
        // An empty pointer passes, because class_id="-1" also counts as naming the class. The
        // position test leaves out a tag cut off by the end of the text.
        if (child && child->pointer && !classNamed && pos < m_text.size()) return Fail("object pointer without its class");
        // Classless elements are pushed too, as an empty entry; otherwise their closing tags would
        // pop the entry of an outer element.
        if (!selfClosing) m_stack.push_back(own);
        return true;
    }

    // With two classes known, class_id="2" declares the third, class_id="1" must match the second
    // entry, and class_id="5" is out of order. A reference never declares, so
    // class_id_reference="2" is refused in the same state.
    bool ClassAttribute(const std::string& attribute, const std::string& value, const std::optional<Class>& own) {
        long number = 0;
        if (!ParseClassNumber(value, number)) return Fail("class number that is not a number");
        if (!own) return Fail("class number on an element that holds no object");
        const long declared = static_cast<long>(m_classes.size());
        if (attribute == "class_id" && number == -1) return true;  // an empty pointer
        if (attribute == "class_id" && number == declared) {
            // A class owns exactly one number, so a new number for a class already in the list is
            // refused.
            for (Class c : m_classes)
                if (c == *own) return Fail("class declared twice");
            m_classes.push_back(*own);
            return true;
        }
        // The range test has to come before the indexing below, which casts the number to an
        // unsigned type.
        if (number < 0 || number >= declared) return Fail("class number out of order");
        if (m_classes[static_cast<size_t>(number)] != *own) return Fail("class number of another class");
        return true;
    }

    const std::string& m_text;
    std::vector<Class>& m_classes;
    std::string& m_error;
    // Innermost open element last; its size is the nesting depth.
    std::vector<std::optional<Class>> m_stack;
};

}  // namespace

bool ReadArchiveText(std::istream& in, std::string& text, std::string& error) {
    text.clear();
    char buffer[65536];
    // The last, short read sets the fail state but still delivers bytes, which gcount reveals:
    // 70000 bytes arrive as 65536 and then 4464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Tested after every block, so an endless stream is abandoned at most one buffer past the
        // limit.
        if (text.size() > kMaximumArchiveBytes) {
            error = "file too large for a parameter file";
            return false;
        }
    }
    // Reaching the end also sets the fail bit, so only the bad bit tells a real read error.
    if (in.bad()) {
        error = "file could not be read";
        return false;
    }
    return true;
}

// On failure the list keeps the classes accepted before the error, so it is meaningful only when
// the result is true.
bool DeclaredArchiveClasses(const std::string& text, std::vector<ArchiveClass>& classes, std::string& error) {
    classes.clear();
    return Scanner(text, classes, error).Run();
}

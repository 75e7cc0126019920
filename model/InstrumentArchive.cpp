// Boost.Serialization layer of the parameter files, written outside the model classes.
//
// The registrations below decide the archive's layout: which classes carry class_id /
// tracking_level / version attributes, which objects carry an object_id, and the element names.
// Boost 1.81's reader accepts newer library and class versions and trusts the structure of
// what it reads; the checks here reject what this program cannot read and make sure that a
// damaged or hostile file can only ever fail to load.
#include "model/InstrumentArchive.h"

#include "model/ArchiveSchema.h"
#include "model/Diagnostics.h"
#include "model/TextEncoding.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <istream>
#include <iterator>
#include <locale>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace {
using VoiceList = std::vector<VoiceParam*>;
using MetallicPtr = std::shared_ptr<MetallicParam>;
using MetallicVector = std::vector<MetallicPtr>;
}  // namespace

// Classes the program also reaches through pointers are always tracked (their objects carry an
// object_id), whether or not this build happens to use the pointer path in both directions:
// the layout of a saved file must not depend on what the reader compiles.
BOOST_CLASS_VERSION(ParameterDrum, 1)
BOOST_CLASS_TRACKING(ParameterDrum, boost::serialization::track_never)
BOOST_CLASS_VERSION(VoiceList, 0)
BOOST_CLASS_TRACKING(VoiceList, boost::serialization::track_always)
BOOST_CLASS_VERSION(VoiceParam, 1)
BOOST_CLASS_TRACKING(VoiceParam, boost::serialization::track_always)
BOOST_CLASS_VERSION(PartialParam, 1)
BOOST_CLASS_TRACKING(PartialParam, boost::serialization::track_never)
BOOST_CLASS_VERSION(MetallicParam, 0)
BOOST_CLASS_TRACKING(MetallicParam, boost::serialization::track_always)
BOOST_CLASS_VERSION(EnvParam, 0)
BOOST_CLASS_TRACKING(EnvParam, boost::serialization::track_never)
BOOST_CLASS_VERSION(ControlPointList, 0)
BOOST_CLASS_TRACKING(ControlPointList, boost::serialization::track_never)
BOOST_CLASS_VERSION(ControlPointVector, 0)
BOOST_CLASS_TRACKING(ControlPointVector, boost::serialization::track_never)
BOOST_CLASS_VERSION(ControlPointPtr, 1)
BOOST_CLASS_TRACKING(ControlPointPtr, boost::serialization::track_never)
BOOST_CLASS_VERSION(ControlPoint, 1)
BOOST_CLASS_TRACKING(ControlPoint, boost::serialization::track_always)
BOOST_CLASS_VERSION(PixelPoint, 0)
BOOST_CLASS_TRACKING(PixelPoint, boost::serialization::track_never)
BOOST_CLASS_VERSION(WaveShapingParam, 0)
BOOST_CLASS_TRACKING(WaveShapingParam, boost::serialization::track_never)
BOOST_CLASS_VERSION(BiquadParam, 0)
BOOST_CLASS_TRACKING(BiquadParam, boost::serialization::track_never)
BOOST_CLASS_VERSION(VCFParam, 1)
BOOST_CLASS_TRACKING(VCFParam, boost::serialization::track_never)
BOOST_CLASS_VERSION(VCAParam, 0)
BOOST_CLASS_TRACKING(VCAParam, boost::serialization::track_never)
BOOST_CLASS_VERSION(NoiseGeneratorParam, 1)
BOOST_CLASS_TRACKING(NoiseGeneratorParam, boost::serialization::track_always)
BOOST_CLASS_VERSION(MetallicVector, 0)
BOOST_CLASS_TRACKING(MetallicVector, boost::serialization::track_never)
BOOST_CLASS_VERSION(MetallicPtr, 1)
BOOST_CLASS_TRACKING(MetallicPtr, boost::serialization::track_never)

namespace {

class ArchiveFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one read or write has to remember beside Boost's own state: the errors the guarded
// classes swallowed and, when reading, every object the archive created through a pointer, so
// that nothing is leaked or freed twice whatever point a damaged file fails at.
struct ArchiveSession {
    struct Created {
        void* address;
        const std::type_info* type;
        void (*destroy)(void*);
    };
    unsigned libraryVersion = boost::archive::BOOST_ARCHIVE_VERSION();
    int guardedErrors = 0;
    std::istream* source = nullptr;  // the text being read; null when writing
    std::vector<Created> created;
    std::map<const void*, std::shared_ptr<void>> shared;  // objects owned by shared pointers

    template <class T>
    void NoteCreated(T& object) {
        created.push_back({&object, &typeid(T), [](void* p) { delete static_cast<T*>(p); }});
    }
    template <class T>
    bool WasCreatedAs(const T* object) const {
        for (const Created& c : created)
            if (c.address == object && *c.type == typeid(T)) return true;
        return false;
    }
};

thread_local ArchiveSession* t_session = nullptr;

class SessionScope {
public:
    explicit SessionScope(ArchiveSession& session) : m_previous(t_session) { t_session = &session; }
    ~SessionScope() { t_session = m_previous; }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    ArchiveSession* m_previous;
};

ArchiveSession& Session() {
    if (!t_session) throw ArchiveFormatError("archive used outside a session");
    return *t_session;
}

template <class T>
void CheckVersion(unsigned int version) {
    if (version > static_cast<unsigned int>(boost::serialization::version<T>::value))
        throw ArchiveFormatError(std::string("class version newer than this program reads: ") + typeid(T).name());
}

// The body of a guarded class: an error inside it stops that object only, keeps the fields it
// had not reached, and leaves a trace line. The session counts it so the file operations can
// still refuse a file that was only partly understood.
template <class Body>
void Guarded(const char* errorLine, Body&& body) {
    try {
        body();
    } catch (const std::exception&) {
        DebugTrace("%s\n", errorLine);
        ++Session().guardedErrors;
    }
}

// Boost's end-tag check compares the expected name up to the length of the name found in the
// file, reading past the end of a shorter expected name. Every expected name therefore sits in
// a zero-filled buffer longer than any element name the structural check lets through.
class ElementName {
public:
    ElementName(const char* name) { std::strncpy(m_text, name, kMaximumElementName); }
    const char* c_str() const { return m_text; }

private:
    char m_text[kMaximumElementName + 2] = {};
};

template <class T>
const boost::serialization::nvp<T> Nvp(const ElementName& name, T& value) {
    return boost::serialization::make_nvp(name.c_str(), value);
}

template <class Archive>
constexpr bool IsLoading() {
    return Archive::is_loading::value;
}

bool IsXmlSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Boost's reader takes whatever start tag comes next for the element it asks for and only
// compares names at the end tag, after the content has been read. A renamed or misplaced element
// is thus read as another field, and a pointer element then gets the class number of the tag
// before it: an object of one class is built where another was expected. So the next start tag
// is looked at, without consuming it, before every element is read.
void ExpectElement(const char* name) {
    std::istream* in = Session().source;
    if (!in) return;
    std::streambuf* text = in->rdbuf();
    const std::streampos start = text->pubseekoff(0, std::ios::cur, std::ios::in);
    int c = text->sgetc();
    while (IsXmlSpace(c)) c = text->snextc();
    bool found = c == '<';
    if (found) {
        c = text->snextc();
        const char* expected = name;
        while (*expected && c == static_cast<unsigned char>(*expected)) {
            ++expected;
            c = text->snextc();
        }
        found = *expected == 0 && (IsXmlSpace(c) || c == '>' || c == '/');
    }
    text->pubseekpos(start, std::ios::in);
    if (!found) throw ArchiveFormatError(std::string("another element where ") + name + " belongs");
}

template <class Archive>
void ExpectElementWhenLoading(const char* name) {
    if constexpr (IsLoading<Archive>()) ExpectElement(name);
}

template <class Archive, class T>
void Field(Archive& ar, const char* name, T& value) {
    ExpectElementWhenLoading<Archive>(name);
    ar & Nvp(name, value);
}

template <class Archive>
void Field(Archive& ar, const char* name, double& value) {
    ExpectElementWhenLoading<Archive>(name);
    ar & Nvp(name, value);
    if (IsLoading<Archive>() && !std::isfinite(value)) throw ArchiveFormatError(std::string("not a finite number: ") + name);
}

// Enumerations are written as their 32-bit value with no element of their own.
template <class Archive, class E>
void EnumField(Archive& ar, const char* name, E& value) {
    std::int32_t raw = static_cast<std::int32_t>(value);
    ExpectElementWhenLoading<Archive>(name);
    ar & Nvp(name, raw);
    if (IsLoading<Archive>()) value = static_cast<E>(raw);
}

// Wide strings are UTF-8 in the file. Boost reads them back through the C library's locale,
// which garbles or rejects anything but ASCII in most locales, so the bytes are converted here.
// Files written under a Japanese code page by old builds hold code page 932 instead; those
// still read when the text is not valid UTF-8.
template <class Archive>
void TextField(Archive& ar, const char* name, std::wstring& value) {
    if constexpr (IsLoading<Archive>()) {
        std::string bytes;
        ExpectElement(name);
        ar >> Nvp(name, bytes);
        if (!DecodeUtf8(bytes, value) && !DecodeCodePage932(bytes, value))
            throw ArchiveFormatError(std::string("text that is neither UTF-8 nor code page 932: ") + name);
    } else {
        const std::string bytes = EncodeUtf8(value);
        ar << Nvp(name, bytes);
    }
}

// Reads a shared pointer's object and hands it to the one shared owner of that object, so two
// references in the file give two shared pointers to one object, as Boost's own support does.
// Acceptable tells whether the raw pointer Boost produced really is such an object.
template <class Archive, class T, class Acceptable>
void SharedPointer(Archive& ar, std::shared_ptr<T>& pointer, Acceptable acceptable) {
    if constexpr (!IsLoading<Archive>()) {
        const T* raw = pointer.get();
        ar << Nvp("px", raw);
    } else {
        T* raw = nullptr;
        ExpectElement("px");
        ar >> Nvp("px", raw);
        if (!raw) throw ArchiveFormatError("empty shared pointer");
        ArchiveSession& session = Session();
        auto found = session.shared.find(raw);
        if (found == session.shared.end()) {
            if (!acceptable(session, raw)) throw ArchiveFormatError("shared pointer to an object of another kind");
            found = session.shared.emplace(raw, std::shared_ptr<T>(raw)).first;
        }
        pointer = std::static_pointer_cast<T>(found->second);
    }
}

// A list written as Boost writes its collections: count, item_version, then one item each.
// Nothing is reserved from the count a file states; every item must really be there.
template <class Archive, class Container, class Item>
void Collection(Archive& ar, Container& items, size_t maximumCount, Item&& item) {
    using value_type = typename Container::value_type;
    if constexpr (!IsLoading<Archive>()) {
        const boost::serialization::collection_size_type count(items.size());
        const boost::serialization::item_version_type item_version(boost::serialization::version<value_type>::value);
        ar << Nvp("count", count) << Nvp("item_version", item_version);
        for (value_type& element : items) item(element);
    } else {
        boost::serialization::collection_size_type count(0);
        ExpectElement("count");
        ar >> Nvp("count", count);
        if (static_cast<size_t>(count) > maximumCount)
            throw ArchiveFormatError("list longer than any file of this kind holds");
        if (boost::serialization::library_version_type(3) < ar.get_library_version()) {
            boost::serialization::item_version_type item_version(0);
            ExpectElement("item_version");
            ar >> Nvp("item_version", item_version);
        }
        Container loaded;
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            loaded.emplace_back();
            item(loaded.back());
        }
        items.swap(loaded);
    }
}

constexpr size_t kMaximumVoices = kSlotCount;
constexpr size_t kMaximumPoints = 1 << 16;
constexpr size_t kMaximumMetallic = 1024;

}  // namespace

namespace boost {
namespace serialization {

// Boost constructs every object it reads through a pointer here, whatever class the file names
// for it, and never frees one when reading fails later (at the element's end, or because the
// object is of another kind than the pointer). Each is recorded the moment it exists, so the
// session can free all of them.
template <class T>
void ConstructRecorded(T* t) {
    ::new (static_cast<void*>(t)) T();
    Session().NoteCreated(*t);
}

template <class Archive> void load_construct_data(Archive&, ParameterDrum* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, VoiceList* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, VoiceParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, PartialParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, MetallicParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, EnvParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, ControlPointList* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, ControlPointVector* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, ControlPointPtr* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, ControlPoint* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, PixelPoint* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, WaveShapingParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, BiquadParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, VCFParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, VCAParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, ::NoiseGeneratorParam* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, MetallicVector* t, const unsigned int) { ConstructRecorded(t); }
template <class Archive> void load_construct_data(Archive&, MetallicPtr* t, const unsigned int) { ConstructRecorded(t); }

template <class Archive>
void serialize(Archive& ar, PixelPoint& point, const unsigned int version) {
    CheckVersion<PixelPoint>(version);
    Field(ar, "X", point.x);
    Field(ar, "Y", point.y);
}

template <class Archive>
void serialize(Archive& ar, ControlPoint& point, const unsigned int version) {
    CheckVersion<ControlPoint>(version);
    int sizeX = ControlPoint::sizeX, sizeY = ControlPoint::sizeY, ofsX = ControlPoint::ofsX, ofsY = ControlPoint::ofsY;
    Field(ar, "sizeX", sizeX);
    Field(ar, "sizeY", sizeY);
    Field(ar, "ofsX", ofsX);
    Field(ar, "ofsY", ofsY);
    if (IsLoading<Archive>()) ControlPoint::AcceptSharedValues(sizeX, sizeY, ofsX, ofsY);
    Field(ar, "bFixedX", point.bFixedX);
    Field(ar, "bFixedY", point.bFixedY);
    Field(ar, "m_sample", point.m_sample);
    Field(ar, "m_relSample", point.m_relSample);
    Field(ar, "m_x", point.m_x);
    Field(ar, "m_y", point.m_y);
    Field(ar, "bmpWidth", point.bmpWidth);
    Field(ar, "bpPoint", point.bpPoint);
    Field(ar, "Sustain", point.Sustain);
    Field(ar, "AttackArea", point.AttackArea);
    Field(ar, "Release", point.Release);
    if (version >= 1)
        Field(ar, "Type", point.Type);
    else
        point.Type = CP_ROLE_NORMAL;
}

template <class Archive>
void serialize(Archive& ar, ControlPointPtr& pointer, const unsigned int version) {
    CheckVersion<ControlPointPtr>(version);
    SharedPointer(ar, pointer, [](const ArchiveSession& session, const ControlPoint* raw) {
        return session.WasCreatedAs(raw);
    });
}

template <class Archive>
void serialize(Archive& ar, ControlPointVector& points, const unsigned int version) {
    CheckVersion<ControlPointVector>(version);
    Collection(ar, points, kMaximumPoints, [&ar](ControlPointPtr& point) { Field(ar, "item", point); });
}

template <class Archive>
void serialize(Archive& ar, ControlPointList& curve, const unsigned int version) {
    CheckVersion<ControlPointList>(version);
    Field(ar, "m_color", curve.m_color);
    Field(ar, "m_activeAlpha", curve.m_activeAlpha);
    Field(ar, "m_inactiveAlpha", curve.m_inactiveAlpha);
    Field(ar, "m_bActive", curve.m_bActive);
    EnumField(ar, "m_partial", curve.m_partial);
    EnumField(ar, "m_envID", curve.m_envID);
    Field(ar, "list", ControlPointListStorage::Points(curve));
}

template <class Archive>
void serialize(Archive& ar, MetallicParam& metallic, const unsigned int version) {
    Guarded("MetallicParam Error!!", [&] {
        CheckVersion<MetallicParam>(version);
        Field(ar, "m_bThru", metallic.m_bThru);
        Field(ar, "m_freqencyH", metallic.m_freqencyH);
        Field(ar, "m_freqencyL", metallic.m_freqencyL);
        Field(ar, "m_num", metallic.m_num);
        Field(ar, "m_duty", metallic.m_duty);
        Field(ar, "m_bVandraSet", metallic.m_bVandraSet);
    });
}

template <class Archive>
void serialize(Archive& ar, EnvParam& envelope, const unsigned int version) {
    Guarded("EnvParam Error!!", [&] {
        CheckVersion<EnvParam>(version);
        Field(ar, "m_controlPoints", envelope.m_controlPoints);
        Field(ar, "m_envDepth", envelope.m_envDepth);
    });
}

template <class Archive>
void serialize(Archive& ar, WaveShapingParam& shaping, const unsigned int version) {
    Guarded("WaveShapingParam Error!!", [&] {
        CheckVersion<WaveShapingParam>(version);
        Field(ar, "m_controlPoints", shaping.m_controlPoints);
        Field(ar, "m_level", shaping.m_level);
        Field(ar, "m_bThru", shaping.m_bThru);
    });
}

template <class Archive>
void serialize(Archive& ar, BiquadParam& biquad, const unsigned int version) {
    Guarded("BiquadParam Error!!", [&] {
        CheckVersion<BiquadParam>(version);
        EnumField(ar, "m_type", biquad.m_type);
        Field(ar, "m_fs", biquad.m_fs);
        Field(ar, "m_freq", biquad.m_freq);
        Field(ar, "m_gain", biquad.m_gain);
        Field(ar, "m_q", biquad.m_q);
        Field(ar, "m_bThru", biquad.m_bThru);
    });
}

template <class Archive>
void serialize(Archive& ar, VCFParam& vcf, const unsigned int version) {
    Guarded("VCFParam Error!!", [&] {
        CheckVersion<VCFParam>(version);
        Field(ar, "m_fc", vcf.m_fc);
        Field(ar, "m_fs", vcf.m_fs);
        Field(ar, "m_resonance", vcf.m_resonance);
        Field(ar, "m_bThru", vcf.m_bThru);
        Field(ar, "m_offsetFreq", vcf.m_offsetFreq);
        Field(ar, "m_VCFFcEnv", vcf.m_VCFFcEnv);
        if (version >= 1)
            Field(ar, "m_velocityDepth", vcf.m_velocityDepth);
        else
            vcf.m_velocityDepth = 1.0;
        // The cutoff offset never goes below 10 Hz in memory; a file may still hold less, since
        // the value is written before it is raised.
        if (vcf.m_offsetFreq < kMinOffsetFreq) vcf.m_offsetFreq = kMinOffsetFreq;
    });
}

template <class Archive>
void serialize(Archive& ar, VCAParam& vca, const unsigned int version) {
    Guarded("VCAParam Error!!", [&] {
        CheckVersion<VCAParam>(version);
        Field(ar, "m_envParam", vca.m_envParam);
    });
}

template <class Archive>
void serialize(Archive& ar, PartialParam& partial, const unsigned int version) {
    Guarded("Partial Parameter Error!!", [&] {
        CheckVersion<PartialParam>(version);
        Field(ar, "gNoteNo", partial.gNoteNo);
        Field(ar, "m_detune", partial.m_detune);
        EnumField(ar, "m_type", partial.m_type);
        Field(ar, "m_metallicNo", partial.m_metallicNo);
        Field(ar, "m_duty", partial.m_duty);
        Field(ar, "m_InitPhase", partial.m_InitPhase);
        if (version >= 1) Field(ar, "m_metallic", partial.m_metallic);
        Field(ar, "m_pitchEnv", partial.m_pitchEnv);
        Field(ar, "m_oscVcaParam", partial.m_oscVcaParam);
        Field(ar, "m_waveShaping", partial.m_waveShaping);
        EnumField(ar, "m_filterConnection", partial.m_filterConnection);
        Field(ar, "m_biquadLevel1", partial.m_biquadLevel1);
        Field(ar, "m_biquadLevel2", partial.m_biquadLevel2);
        Field(ar, "m_biquad1", partial.m_biquad1);
        Field(ar, "m_biquad2", partial.m_biquad2);
        Field(ar, "m_vcfParam", partial.m_vcfParam);
        Field(ar, "m_vcaParam", partial.m_vcaParam);
        Field(ar, "m_partialLevel", partial.m_partialLevel);
        Field(ar, "m_amdModDCOffset", partial.m_amdModDCOffset);
        Field(ar, "m_ampModSource", partial.m_ampModSource);
    });
}

template <class Archive>
void serialize(Archive& ar, VoiceParam& voice, const unsigned int version) {
    CheckVersion<VoiceParam>(version);
    TextField(ar, "m_name", voice.m_name);
    DebugTrace("%s\n", NarrowForTrace(voice.m_name).c_str());
    Field(ar, "m_bON", voice.m_bON);
    Field(ar, "m_voiceNo", voice.m_voiceNo);
    static const char* const kPartialElements[kPartialCount] = {
        "m_partialParam1", "m_partialParam2", "m_partialParam3", "m_partialParam4",
        "m_partialParam5", "m_partialParam6", "m_partialParam7", "m_partialParam8"};
    for (int k = 0; k < kPartialCount; ++k) {
        DebugTrace("-P%d\n", k + 1);
        Field(ar, kPartialElements[k], *voice.Partial(k));
    }
    Field(ar, "m_voiceLevel", voice.m_voiceLevel);
    Field(ar, "m_noteOffAction", voice.m_noteOffAction);
    if (version >= 1)
        Field(ar, "m_voicePan", voice.m_voicePan);
    else
        voice.m_voicePan = 0.5;
}

template <class Archive>
void serialize(Archive& ar, VoiceList& voices, const unsigned int version) {
    CheckVersion<VoiceList>(version);
    Collection(ar, voices, kMaximumVoices, [&ar](::VoiceParam*& voice) {
        Field(ar, "item", voice);
        if (IsLoading<Archive>() && voice && !Session().WasCreatedAs(voice))
            throw ArchiveFormatError("voice list item that is not a voice");
    });
}

template <class Archive>
void serialize(Archive& ar, MetallicPtr& pointer, const unsigned int version) {
    CheckVersion<MetallicPtr>(version);
    SharedPointer(ar, pointer, [](const ArchiveSession& session, const MetallicParam* raw) {
        return session.WasCreatedAs(raw);
    });
}

template <class Archive>
void serialize(Archive& ar, MetallicVector& metallic, const unsigned int version) {
    CheckVersion<MetallicVector>(version);
    Collection(ar, metallic, kMaximumMetallic, [&ar](MetallicPtr& item) { Field(ar, "item", item); });
}

template <class Archive>
void serialize(Archive& ar, ::NoiseGeneratorParam& noise, const unsigned int version) {
    CheckVersion<::NoiseGeneratorParam>(version);
    Field(ar, "Metallic", noise.Metallic);
}

template <class Archive>
void serialize(Archive& ar, ParameterDrum& drum, const unsigned int version) {
    CheckVersion<ParameterDrum>(version);
    DebugTrace("-- ParameterDrum --\n");
    TextField(ar, "type", drum.type);
    Field(ar, "ManualOffsetNote", drum.ManualOffsetNote);
    Field(ar, "VoiceParam", drum.VoiceParam);
    if (IsLoading<Archive>() && drum.VoiceParam && !Session().WasCreatedAs(drum.VoiceParam))
        throw ArchiveFormatError("voice list that is not a list");
    // Only files of the first format carry the legacy noise generator; it is read and dropped.
    if (version == 0) {
        Field(ar, "NoiseGeneratorParam", drum.NoiseGeneratorParam);
        if (IsLoading<Archive>() && drum.NoiseGeneratorParam && !Session().WasCreatedAs(drum.NoiseGeneratorParam))
            throw ArchiveFormatError("noise generator that is not one");
    }
}

}  // namespace serialization
}  // namespace boost

namespace {

// Frees every object the archive created that drum does not keep: all of them after a failed
// read, the strays after a good one. Shared pointers own the objects they adopted.
void ReleaseStrays(ArchiveSession& session, const ParameterDrum* kept) {
    std::vector<const void*> keep;
    if (kept && kept->VoiceParam) {
        keep.push_back(kept->VoiceParam);
        keep.insert(keep.end(), kept->VoiceParam->begin(), kept->VoiceParam->end());
    }
    if (kept && kept->NoiseGeneratorParam) keep.push_back(kept->NoiseGeneratorParam);
    std::vector<const void*> done;
    for (const ArchiveSession::Created& c : session.created) {
        const auto seen = [&c](const std::vector<const void*>& list) {
            return std::find(list.begin(), list.end(), c.address) != list.end();
        };
        if (seen(keep) || seen(done) || session.shared.count(c.address)) continue;
        done.push_back(c.address);
        c.destroy(c.address);
    }
    session.created.clear();
}

// Numbers in the archive use the classic formats whatever locale the process installed: a
// locale that groups digits would otherwise write 88200 as "88,200".
template <class Stream>
class ClassicNumbers {
public:
    explicit ClassicNumbers(Stream& stream) : m_stream(stream), m_previous(stream.imbue(std::locale::classic())) {}
    ~ClassicNumbers() { m_stream.imbue(m_previous); }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    Stream& m_stream;
    std::locale m_previous;
};

const char* const kTrailer = "</boost_serialization>";

// The reader's destructor reads the closing element and would throw from there (ending the
// program) when a file stops right after the root; so the rest is checked here, and the stream
// is then marked finished so the destructor reads nothing.
void ConsumeTrailer(std::istream& in) {
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t first = rest.find_first_not_of(" \t\r\n");
    const size_t last = rest.find_last_not_of(" \t\r\n");
    in.setstate(std::ios::failbit);
    if (first == std::string::npos || rest.compare(first, last + 1 - first, kTrailer) != 0)
        throw ArchiveFormatError("archive does not end with its closing element");
}

}  // namespace

// Tells the reader every class of the file under the number the file gives it, so that no class
// number in the file can be one the reader has no entry for.
void RegisterClass(boost::archive::xml_iarchive& archive, ArchiveClass c) {
    switch (c) {
    case ArchiveClass::ParameterDrum: archive.register_type<ParameterDrum>(); break;
    case ArchiveClass::VoiceList: archive.register_type<VoiceList>(); break;
    case ArchiveClass::VoiceParam: archive.register_type<VoiceParam>(); break;
    case ArchiveClass::PartialParam: archive.register_type<PartialParam>(); break;
    case ArchiveClass::MetallicParam: archive.register_type<MetallicParam>(); break;
    case ArchiveClass::EnvParam: archive.register_type<EnvParam>(); break;
    case ArchiveClass::ControlPointList: archive.register_type<ControlPointList>(); break;
    case ArchiveClass::ControlPointVector: archive.register_type<ControlPointVector>(); break;
    case ArchiveClass::ControlPointPtr: archive.register_type<ControlPointPtr>(); break;
    case ArchiveClass::ControlPoint: archive.register_type<ControlPoint>(); break;
    case ArchiveClass::PixelPoint: archive.register_type<PixelPoint>(); break;
    case ArchiveClass::WaveShapingParam: archive.register_type<WaveShapingParam>(); break;
    case ArchiveClass::BiquadParam: archive.register_type<BiquadParam>(); break;
    case ArchiveClass::VCFParam: archive.register_type<VCFParam>(); break;
    case ArchiveClass::VCAParam: archive.register_type<VCAParam>(); break;
    case ArchiveClass::NoiseGeneratorParam: archive.register_type<NoiseGeneratorParam>(); break;
    case ArchiveClass::MetallicVector: archive.register_type<MetallicVector>(); break;
    case ArchiveClass::MetallicPtr: archive.register_type<MetallicPtr>(); break;
    }
}

bool WriteParameterArchive(std::ostream& out, const ParameterDrum& drum) {
    ArchiveSession session;
    SessionScope scope(session);
    ClassicNumbers<std::ostream> numbers(out);
    try {
        boost::archive::xml_oarchive archive(out);
        archive << boost::serialization::make_nvp("Root", drum);
    } catch (const std::exception& e) {
        DebugTrace("parameter archive not written: %s\n", e.what());
        return false;
    }
    out.flush();
    return session.guardedErrors == 0 && static_cast<bool>(out);
}

bool ReadParameterArchive(std::istream& in, ParameterDrum& drum, std::string& error) {
    drum.VoiceParam = nullptr;
    drum.NoiseGeneratorParam = nullptr;
    std::string text;
    std::vector<ArchiveClass> classes;
    if (!ReadArchiveText(in, text, error) || !DeclaredArchiveClasses(text, classes, error)) return false;
    std::istringstream source(text);
    ClassicNumbers<std::istream> numbers(source);
    ArchiveSession session;
    session.source = &source;
    SessionScope scope(session);
    try {
        boost::archive::xml_iarchive archive(source);
        if (archive.get_library_version() > boost::archive::BOOST_ARCHIVE_VERSION())
            throw ArchiveFormatError("archive written by a newer library version");
        for (ArchiveClass c : classes) RegisterClass(archive, c);
        archive >> boost::serialization::make_nvp("Root", drum);
        ConsumeTrailer(source);
        if (session.guardedErrors > 0)
            throw ArchiveFormatError(std::to_string(session.guardedErrors) + " damaged parameter block(s)");
    } catch (const std::exception& e) {
        error = e.what();
        ReleaseStrays(session, nullptr);
        drum.VoiceParam = nullptr;
        drum.NoiseGeneratorParam = nullptr;
        return false;
    }
    ReleaseStrays(session, &drum);
    return true;
}

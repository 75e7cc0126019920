/*
 * Builds a SoundFont bank in memory and writes it in one go. A first pass over the slots reads the
 * first hit of each layer, appends its two channels to the sample data and headers, and notes a
 * Zone for every key and side; a second pass turns the zones into instrument records, and a small
 * fixed preset points at that instrument. The records refer to each other by index, so the order
 * in which samples, generators and modulators are appended decides the numbers written. An empty
 * byte vector stands for failure.
 */
#include "offline/Sf2Writer.h"

#include "model/FileSystem.h"
#include "model/TextEncoding.h"
#include "offline/SfzWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Generator numbers of the SoundFont 2.01 format.
enum Generator : std::uint16_t {
    kPan = 17,
    kDelayVolEnv = 33,
    kAttackVolEnv = 34,
    kReleaseVolEnv = 38,
    kInstrument = 41,
    kKeyRange = 43,
    kVelRange = 44,
    kInitialAttenuation = 48,
    kSampleId = 53,
    kSampleModes = 54,
    kExclusiveClass = 57,
    kOverridingRootKey = 58,
};
// The default modulators from note-on velocity (negative, concave) to attenuation and to the
// filter cutoff, overridden with amount 0.
constexpr std::uint16_t kVelocityConcaveNegative = 0x0502;
constexpr std::uint16_t kInitialFilterFc = 8;
constexpr int kSampleGap = 46;  // zero samples after each sample, as the format asks
// The hits carry their own attack: no delay or ramp before it (the format's defaults are about
// 1 ms of each; a player may start a hit that much late or soften its first millisecond).
constexpr int kNoEnvelopeTime = -32768;
// A note-off must not cut a hit, as Vandra plays drums to their end: the longest release there is
// (100 s for the whole 100 dB), so a hit ends with its sample.
constexpr int kLongestRelease = 8000;
// Samplers scale the attenuation written in a zone by 0.4, as the first SoundFont hardware did
// (FluidSynth, Polyphone and others follow it), so a level's dB are written 2.5 times over.
constexpr double kAttenuationScale = 0.4;

// Gathers numbers low byte first, as RIFF files need whatever the machine's own order. Chunk and
// List copy the body they wrap and write its size ahead of it, so an inner body must be finished
// before it is wrapped.
class Bytes {
public:
    void U8(unsigned v) { m_b.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) { U8(v & 0xFF); U8((v >> 8) & 0xFF); }
    void U32(std::uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    void Name(const std::string& text, size_t size) {
        for (size_t i = 0; i < size; ++i) U8(i + 1 < size && i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
    }
    void Append(const Bytes& o) { m_b.insert(m_b.end(), o.m_b.begin(), o.m_b.end()); }
    void Chunk(const char* id, const Bytes& body) {
        m_b.insert(m_b.end(), id, id + 4);
        U32(static_cast<std::uint32_t>(body.m_b.size()));
        Append(body);
        // The padding keeps the next chunk on an even offset and is not counted in the size: a
        // 3-byte body says 3 and takes 12 bytes with its header.
        if (body.m_b.size() & 1) U8(0);
    }
    void List(const char* type, const Bytes& body) {
        Bytes inner;
        inner.m_b.insert(inner.m_b.end(), type, type + 4);
        inner.Append(body);
        Chunk("LIST", inner);
    }
    std::vector<std::uint8_t> m_b;
};

struct Stereo24 {
    std::vector<std::int32_t> left, right;
};

// Reads the 24-bit stereo files the export writes.
bool ReadHit(const std::wstring& path, Stereo24& hit) {
    std::ifstream in(PathFromWide(path), std::ios::binary);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Accepts one layout: a 44-byte header with the data chunk's tag at 36, the channel count at
    // 22 and the bits per sample at 34. A file with another chunk before its data is refused.
    if (b.size() < 44 || std::memcmp(b.data() + 36, "data", 4) != 0 || b[22] != 2 || b[34] != 24) return false;
    const size_t bytes = std::min<size_t>(b.size() - 44, b[40] | (b[41] << 8) | (b[42] << 16) | (static_cast<size_t>(b[43]) << 24));
    for (size_t at = 44; at + 6 <= 44 + bytes; at += 6) {
        for (int c = 0; c < 2; ++c) {
            std::int32_t v = b[at + 3 * c] | (b[at + 3 * c + 1] << 8) | (b[at + 3 * c + 2] << 16);
            if (v & 0x800000) v -= 0x1000000;
            (c == 0 ? hit.left : hit.right).push_back(v);
        }
    }
    return true;
}

// sample is an index into the shdr records, pan runs from -500 to 500, attenuation is already
// scaled as the file holds it, and exclusiveClass 0 stands for none.
struct Zone {
    int key, low, high, sample, pan, attenuation, exclusiveClass;
};

}  // namespace

std::vector<std::uint8_t> Sf2Bytes(const KitExport& kit, const std::wstring& folder) {
    Bytes smpl, sm24, shdr;
    std::vector<Zone> zones;
    int sampleCount = 0;
    std::uint32_t position = 0;
    for (const ExportSlot& slot : kit.slots) {
        const double level = std::isfinite(slot.level) && slot.level > 0.0 ? slot.level : 1e-7;
        // Tenths of a dB below full level: 0.5 is 60.2, and divided by 0.4 gives 151. A level
        // above 1 comes out negative and is held at 0; the 1e-7 put in for silence is held at
        // 1440.
        const int attenuation = static_cast<int>(std::lround(std::clamp(-200.0 * std::log10(level) / kAttenuationScale, 0.0, 1440.0)));
        const int pan = static_cast<int>(std::lround((std::clamp(slot.pan, 0.0, 1.0) - 0.5) * 1000.0));
        const std::vector<int> keys = ExportKeysOf(slot);
        for (const ExportLayer& layer : slot.layers) {
            if (layer.hits.empty()) continue;
            Stereo24 hit;
            if (!ReadHit(folder + layer.hits[0].file, hit)) return {};
            const int left = sampleCount;
            for (int c = 0; c < 2; ++c) {
                const std::vector<std::int32_t>& data = c == 0 ? hit.left : hit.right;
                for (const std::int32_t v : data) {
                    // The top 16 bits go to smpl and the low 8 to sm24, so both must grow sample
                    // for sample, gaps included: 0x123456 becomes 0x1234 and 0x56.
                    smpl.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v >> 8)));
                    sm24.U8(static_cast<std::uint8_t>(v & 0xFF));
                }
                for (int i = 0; i < kSampleGap; ++i) {
                    smpl.U16(0);
                    sm24.U8(0);
                }
                const std::uint32_t end = position + static_cast<std::uint32_t>(data.size());
                std::string name = EncodeUtf8(slot.code) + std::to_string(slot.slot + 1) + "v" +
                                   std::to_string(layer.velocities.high) + (c == 0 ? "L" : "R");
                shdr.Name(name, 20);
                shdr.U32(position);
                shdr.U32(end);
                shdr.U32(position);  // no loop: the loop points sit inside the sample
                shdr.U32(end > position ? end - 1 : end);
                shdr.U32(static_cast<std::uint32_t>(kit.rate));
                // The zones override this root key with the key they answer to, so a hit sounds at
                // its own pitch on whichever key plays it.
                shdr.U8(60);
                shdr.U8(0);
                shdr.U16(static_cast<unsigned>(c == 0 ? left + 1 : left));  // the other side
                shdr.U16(c == 0 ? 4 : 2);                                   // left, right
                position = end + kSampleGap;
                ++sampleCount;
            }
            // Both sides get a zone for each key. The slot's pan shifts the pair and the clamp
            // holds the far side: pan 0.75 is 250, giving -250 for the left and 500 for the right.
            for (const int key : keys)
                for (int c = 0; c < 2; ++c)
                    zones.push_back({key, layer.velocities.low, layer.velocities.high, left + c,
                                     std::clamp(pan + (c == 0 ? -500 : 500), -500, 500), attenuation,
                                     ExportChokeGroupOf(slot)});
        }
    }
    shdr.Name("EOS", 20);
    for (int i = 0; i < 26; ++i) shdr.U8(0);

    // The instrument: a global zone with the modulator overrides, then one zone per sample and key.
    Bytes inst, ibag, imod, igen;
    inst.Name("Vandra kit", 20);
    inst.U16(0);
    inst.Name("EOI", 20);
    // The global zone is bag 0, so the instrument's zones end at zones.size() + 1, where the
    // closing bag stands.
    inst.U16(static_cast<unsigned>(zones.size() + 1));
    int gens = 0;
    ibag.U16(0);
    ibag.U16(0);
    for (const std::uint16_t destination : {static_cast<std::uint16_t>(kInitialAttenuation), kInitialFilterFc}) {
        imod.U16(kVelocityConcaveNegative);
        imod.U16(destination);
        imod.U16(0);
        imod.U16(0);
        imod.U16(0);
    }
    const auto gen = [&](Generator g, int amount) {
        igen.U16(g);
        igen.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(amount)));
        ++gens;
    };
    for (const Zone& z : zones) {
        // Each bag holds the index of its zone's first generator, so gens must match what igen
        // got. A zone writes 10, or 11 with an exclusive class: the first starts at 0, the next at
        // 10 or 11.
        ibag.U16(static_cast<unsigned>(gens));
        ibag.U16(2);
        // The format wants the key range first, the velocity range next and the sample id last in
        // a zone. The ranges are byte pairs, so they bypass gen and are counted by hand.
        igen.U16(kKeyRange);
        igen.U8(static_cast<unsigned>(z.key));
        igen.U8(static_cast<unsigned>(z.key));
        igen.U16(kVelRange);
        igen.U8(static_cast<unsigned>(z.low));
        igen.U8(static_cast<unsigned>(z.high));
        gens += 2;
        gen(kPan, z.pan);
        gen(kDelayVolEnv, kNoEnvelopeTime);
        gen(kAttackVolEnv, kNoEnvelopeTime);
        gen(kReleaseVolEnv, kLongestRelease);
        gen(kInitialAttenuation, z.attenuation);
        gen(kSampleModes, 0);
        if (z.exclusiveClass != 0) gen(kExclusiveClass, z.exclusiveClass);
        gen(kOverridingRootKey, z.key);
        gen(kSampleId, z.sample);
    }
    ibag.U16(static_cast<unsigned>(gens));
    ibag.U16(2);
    imod.U16(0); imod.U16(0); imod.U16(0); imod.U16(0); imod.U16(0);
    igen.U32(0);

    Bytes phdr, pbag, pmod, pgen;
    phdr.Name(EncodeUtf8(kit.kitName), 20);
    phdr.U16(0);    // program
    phdr.U16(128);  // the drum bank
    phdr.U16(0);
    phdr.U32(0); phdr.U32(0); phdr.U32(0);
    phdr.Name("EOP", 20);
    phdr.U16(0); phdr.U16(0);
    phdr.U16(1);
    phdr.U32(0); phdr.U32(0); phdr.U32(0);
    pbag.U16(0); pbag.U16(0);
    pbag.U16(1); pbag.U16(0);
    pmod.U16(0); pmod.U16(0); pmod.U16(0); pmod.U16(0); pmod.U16(0);
    pgen.U16(kInstrument); pgen.U16(0);
    pgen.U32(0);

    Bytes info, sdta, pdta, body;
    Bytes ifil; ifil.U16(2); ifil.U16(1);
    Bytes isng; isng.Name("EMU8000", 8);
    // Room for the text and at least one zero, rounded to an even size: names of 4 and 5 letters
    // both get 6 bytes.
    Bytes inam; inam.Name(EncodeUtf8(kit.kitName), std::min<size_t>(256, (kit.kitName.size() + 2) & ~size_t{1}));
    info.Chunk("ifil", ifil);
    info.Chunk("isng", isng);
    info.Chunk("INAM", inam);
    sdta.Chunk("smpl", smpl);
    sdta.Chunk("sm24", sm24);
    pdta.Chunk("phdr", phdr);
    pdta.Chunk("pbag", pbag);
    pdta.Chunk("pmod", pmod);
    pdta.Chunk("pgen", pgen);
    pdta.Chunk("inst", inst);
    pdta.Chunk("ibag", ibag);
    pdta.Chunk("imod", imod);
    pdta.Chunk("igen", igen);
    pdta.Chunk("shdr", shdr);
    body.m_b = {'s', 'f', 'b', 'k'};
    Bytes lists;
    lists.List("INFO", info);
    lists.List("sdta", sdta);
    lists.List("pdta", pdta);
    body.Append(lists);
    Bytes file;
    file.Chunk("RIFF", body);
    return file.m_b;
}

std::wstring Sf2FileName(const KitExport& kit) {
    std::wstring name = SfzFileName(kit);
    return name.substr(0, name.size() - 4) + L".sf2";
}

bool WriteSf2(const KitExport& kit, const std::wstring& folder) {
    const std::vector<std::uint8_t> bytes = Sf2Bytes(kit, folder);
    // Checked before the file is opened, so a hit that cannot be read leaves an earlier bank
    // untouched.
    if (bytes.empty()) return false;
    std::ofstream out(PathFromWide(folder + Sf2FileName(kit)), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a write that fails only then is caught too.
    out.close();
    return !out.fail();
}

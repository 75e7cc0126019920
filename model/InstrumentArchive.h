// The XML archive inside parameter files (*.prm): a Boost.Serialization xml archive whose root
// element "Root" is a ParameterDrum. Element names, order, class versions and tracking are fixed
// by the registrations in InstrumentArchive.cpp; files written by older releases (class version
// 0 of ParameterDrum, VoiceParam, PartialParam, VCFParam and ControlPoint) are read as well.
//
// GUI thread (or any single thread working on its own objects): the marker size values of
// ControlPoint that every point carries are class-wide.
#pragma once

#include "model/ParameterDrum.h"

#include <iosfwd>
#include <string>

// Writes drum as a complete archive. The classes that guard their own errors swallow them (with
// a trace line), so a true result means the archive and every guarded part were written whole.
bool WriteParameterArchive(std::ostream& out, const ParameterDrum& drum);

// Reads an archive into drum, which must start with no voice list and no noise generator. On
// success drum holds what the archive created (free it with ReleaseLoadedObjects). On any error
// (not an archive, a wrong signature, a newer library or class version, a damaged element, a
// guarded class that had to give up, a number that is not finite) everything the archive
// created is freed, drum's pointers are null, false is returned and error says why.
bool ReadParameterArchive(std::istream& in, ParameterDrum& drum, std::string& error);

// Save-time optimisation of the skin archive's members. Two process-wide switches steer it (the
// editor's settings set them, from any thread, hence atomics), and every writer of an XML member
// (the view filer, the re-saving of XML members before the archive is written) takes its form
// from one function here, so that a view file saved by the filer already has the form the
// archive save would give it.
#pragma once

#include <atomic>

#include "OXC/Base/OXC.FileFormats.XML.h"
#include "platform/rtl/System.h"

// Shrink PNG members with the external tools; true at start-up.
extern std::atomic<Boolean> OptimizePNG;
// Write XML members compactly; true at start-up.
extern std::atomic<Boolean> OptimizeXML;

// Text XML with its three flags (indentation, a new line per attribute and the one no writer
// reads) all the opposite of OptimizeXML: one compact line when it is on, indented with one
// attribute per line when it is off.
TOXCXMLDocumentFormatSettings GetXMLSaveSettings() noexcept;

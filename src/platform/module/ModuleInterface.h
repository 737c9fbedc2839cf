#pragma once
// What every module and the program that loads it agree on before anything else
// crosses between them: the number of the interface they were built against. Each
// module exports imagevcl_module_interface() (ModuleInterface.cpp, built into every
// module), and the loader refuses a module whose number is not its own.
//
// Raise kModuleInterface with any change to what crosses the boundary: the entry
// points' signatures (FormatUnitEntry, HttpEngineEntry) and the classes they hand
// over, codec::FormatDecoder, codec::DecodeOptions, codec::Picture (and the
// PixelBuffer in it), net::HttpEngine, net::HttpLoad, net::Sink and net::TransferSettings, in their
// members, their virtual functions or their layout.

namespace platform {

inline constexpr int kModuleInterface = 6;

extern "C" using ModuleInterfaceEntry = int();
inline constexpr char kModuleInterfaceEntry[] = "imagevcl_module_interface";

}  // namespace platform

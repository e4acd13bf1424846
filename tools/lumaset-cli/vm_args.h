// The JVM arguments that OpenWebStart adds to every application it launches:
// the environment variable JAVAWS_VM_ARGS. OpenWebStart splits it on
// whitespace and drops all of it when one token is not on its list of
// allowed arguments, so the tool edits it token by token and checks each
// against that list. Portable: no Windows code here.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LumasetCore.h"

namespace lumaset::cli::vmargs {

// Where the list of allowed arguments (vm_args.cpp) was read from.
inline constexpr char kListReadFrom[] = "OpenWebStart 1.13.0";

// Whether OpenWebStart's check lets TOKEN through. Its own
// deployment.jvm.arguments.whitelist may allow more; the tool cannot see it.
bool Allowed(std::string_view token);

// The whitespace-separated tokens of VALUE, in order.
std::vector<std::string> Tokens(std::string_view value);

// The tokens of VALUE that the list refuses, in order, each once.
std::vector<std::string> Refused(std::string_view value);

// VALUE carrying the switches of VALUES that OpenWebStart accepts (d3d and
// noddraw, never ddforcevram: it is refused, and no runtime it uses reads it).
// Every other token, and the whitespace between kept tokens, stays byte for
// byte. A switch replaces the first token for its property in its place and
// any later ones go; with none it is added at the end after one space. A
// token that refers to a variable (%NAME%) may expand to a switch, so a
// switch always comes after the last such token, where it wins.
std::string WithSwitches(std::string_view value, const lumaset::ParamsValues &values);

// The switches VALUE carries, the later -D winning, as the tuner reads a
// switch: on when its value is "true"; the default where it is absent.
lumaset::ParamsValues Switches(std::string_view value);

// "-Dsun.java2d.d3d=false": the token for switch S set to ON.
std::string SwitchToken(const lumaset::Switch &s, bool on);

}  // namespace lumaset::cli::vmargs

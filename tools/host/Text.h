#pragma once
// Text helpers for messages: UTF-8 <-> UTF-16 and HRESULTs in words.

#include <windows.h>

#include <cstdio>
#include <string>

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// A path as messages show it: under Wine the host's own (Unix) name, which
// is what a user of the Linux wrapper typed; elsewhere the path unchanged.
// Control characters in it are escaped.
std::string DisplayPath(const std::wstring& path);
// From now on DisplayPath(path) gives name.
void ShowPathAs(const std::wstring& path, const std::string& name);

// "The system cannot find the file specified (0x80070002)", or just the
// number when the system has no words for it.
std::string HResultText(HRESULT hr);

// Where lxhost's own lines (messages, progress) go: stderr, or stdout for a
// wrapper that keeps them apart from what the system's libraries print on
// stderr.
std::FILE* MessageStream();
void SetMessageStream(std::FILE* stream);

#pragma once
// Keeps the GL driver libraries loaded until the process ends, so what they
// hold at exit is still reachable (or at least named) when the leak checker
// looks. Call once a context exists.
void pinGlDriver();

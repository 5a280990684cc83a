#pragma once
// The whole loader run: banner, command line, port, file, exchange.
// Returns the exit status.
int krzload_main(int argc, char** argv);

inline constexpr char krzload_title[] = "Quorvex KRZ 4820 & 5820 O/S and Application Load Tool";
inline constexpr char krzload_version[] = "TPK55017";

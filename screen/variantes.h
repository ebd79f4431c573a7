// The field names of the screen's saved filter sets ("variantes"), as the set file stores them
// (docs/variantes.md): the names of the screen's controls and of the filter state's strings.
// Whatever runs the screen's report from a set (the screen, the command line) reads these.
#pragma once

namespace variantes {

inline constexpr char kScreenCode[] = "KVD04700";

inline constexpr char kEmpresa[] = "edtCdEmpresa";     // the company code, as typed
inline constexpr char kSgIndice[] = "edtSgIndice";     // the index short name; empty: no index
inline constexpr char kCdIndice[] = "StCDIndice";      // the code of the index it named
inline constexpr char kTpIndice[] = "StTpIndice";      // that index's type code ("1", "2")
inline constexpr char kPeriodoDe[] = "DepPeriodoDe";   // dates as yyyy-MM-dd; empty: none
inline constexpr char kPeriodoAte[] = "DepPeriodoAte"; // (a text that is no date: as typed)
inline constexpr char kDtAquiDe[] = "DepDtAquiDe";
inline constexpr char kDtAquiAte[] = "DepDtAquiAte";
// Each selector: its all flag ("T" for "Todos", empty for "Lista") and its list string.
inline constexpr char kTGrBem[] = "stTCdGrBem";
inline constexpr char kGrBem[] = "stCdGrBem";
inline constexpr char kTBem[] = "stTBem";
inline constexpr char kBem[] = "stBem";
inline constexpr char kTFilial[] = "stTCdFilial";
inline constexpr char kFilial[] = "stCdFilial";
inline constexpr char kTCentCust[] = "stTCdCentCust";
inline constexpr char kCentCust[] = "stCdCentCust";

} // namespace variantes

/*
 * Defines the values of the format constants declared alongside, as literals whose exact bytes the
 * stored books and language files depend on.
 */
#include "storage/format_keys.h"

namespace tomel::format_keys {

const std::string_view kEnvelopeMasterKey =
    "Q7f#kP2v@Lr9&Xw4$Zm8!Tb3^Hs6*Nd1%Gy5(Jc0)Ue7+Ra2=Vo9~Ki4<Bq6>Wl3?Ep8:Fz1;Mx5[Dt0]Sn7{Cg2}Ih9|Yj4_";
const std::string_view kEnvelopeAlphabet = "aB3cD5eF7gH9iJ2kL4mN6oP8qR1sT0uV#wX$yZ@AbCdEfGhIjKlMn";
const std::string_view kDefaultShiftKey = "t0mEl#KeY9";
const std::string_view kLanguageMasterKey1 = "Tp!I%([Q)[rDi+Hl)KfF+n^(/09-t5QKi(h.yG7X}s.";
const std::string_view kLanguageMasterKey2 =
    "4Ul1,E)C]ExOk3##o_9}jt{SIhHl!M7e0qh0;^&PJw4KTANl>6f[Kr|&43U)nwY;a3^g{AB_F8.uXR7mkXt:S";
const std::string_view kLanguageDefaultTextKey1 = "dGHt<X+1]9&SzT5bk(<_wmdfI69qYa5){S#iGC%Qj)^m-@wLpH>iOT";
const std::string_view kLanguageDefaultTextKey2 = "WNQX$j4y<ye(Pvd+g&/wvikqQ-5PE~_L6Vn(jvV$}COb^!6+Cf_";
// Adjacent literals join into one, and a string_view built from a literal ends at its first zero
// byte, so none of these values can contain one.
const std::string_view kSealedDefaultContentKey =
    "\x37\xC6\xB0\x9B\x5A\xAB\x89\xA9\xBA\xAD\xBD\xB6\x7F\x4A\xA8\xC9"
    "\x8E\x5C\xCD\xB1\x7F\x8C\xCD\xCA\x69\xA0\xBB\xDB\x8A\x5C\x71\xCA"
    "\x7F\x7F\xB6\xD3\x83\x9D\xB1\xBD\x71\x5A\xC9\xE8\xA2\x9C\xAC\x59"
    "\xE6\xB4\xD2\xDF\x64\xA8\x93\xBF\xBD\x7A\xA3\xD8\xBD\x81\x8B\xB0"
    "\xAF\xA7\x74\xA0\xC0\xCA\x6B\x9A\x93\x9A\xCA\xA3\xC5\x7B\xC7\xE1"
    "\x92\xAE";

}  // namespace tomel::format_keys

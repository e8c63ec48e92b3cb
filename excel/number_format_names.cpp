#include "excel/number_format_names.h"

#include <iterator>

namespace excel::nf {
namespace {

struct Language {
  std::uint16_t primary;  // the LCID's low 10 bits
  CalendarNames names;
};

// Index 0 is English, for en-US and every language not listed.
constexpr Language kLanguages[] = {
    {0x09,
     {{"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"},
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}}},
    {0x07,  // German
     {{"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
       "Oktober", "November", "Dezember"},
      {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
      {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"}}},
    {0x0C,  // French
     {{"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
       "octobre", "novembre", "décembre"},
      {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.",
       "déc."},
      {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
      {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."}}},
    {0x10,  // Italian
     {{"gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto",
       "settembre", "ottobre", "novembre", "dicembre"},
      {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"},
      {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"},
      {"dom", "lun", "mar", "mer", "gio", "ven", "sab"}}},
    {0x0A,  // Spanish
     {{"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
       "octubre", "noviembre", "diciembre"},
      {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
      {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"},
      {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"}}},
    {0x16,  // Portuguese
     {{"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho", "agosto", "setembro",
       "outubro", "novembro", "dezembro"},
      {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"},
      {"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira",
       "sábado"},
      {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"}}},
    {0x13,  // Dutch
     {{"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september",
       "oktober", "november", "december"},
      {"jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"},
      {"zondag", "maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag"},
      {"zo", "ma", "di", "wo", "do", "vr", "za"}}},
    {0x1D,  // Swedish
     {{"januari", "februari", "mars", "april", "maj", "juni", "juli", "augusti", "september",
       "oktober", "november", "december"},
      {"jan", "feb", "mar", "apr", "maj", "jun", "jul", "aug", "sep", "okt", "nov", "dec"},
      {"söndag", "måndag", "tisdag", "onsdag", "torsdag", "fredag", "lördag"},
      {"sö", "må", "ti", "on", "to", "fr", "lö"}}},
    {0x06,  // Danish
     {{"januar", "februar", "marts", "april", "maj", "juni", "juli", "august", "september",
       "oktober", "november", "december"},
      {"jan", "feb", "mar", "apr", "maj", "jun", "jul", "aug", "sep", "okt", "nov", "dec"},
      {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"},
      {"sø", "ma", "ti", "on", "to", "fr", "lø"}}},
    {0x14,  // Norwegian (Bokmål names)
     {{"januar", "februar", "mars", "april", "mai", "juni", "juli", "august", "september",
       "oktober", "november", "desember"},
      {"jan", "feb", "mar", "apr", "mai", "jun", "jul", "aug", "sep", "okt", "nov", "des"},
      {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"},
      {"sø", "ma", "ti", "on", "to", "fr", "lø"}}},
    {0x0B,  // Finnish
     {{"tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu", "kesäkuu", "heinäkuu", "elokuu",
       "syyskuu", "lokakuu", "marraskuu", "joulukuu"},
      {"tammi", "helmi", "maalis", "huhti", "touko", "kesä", "heinä", "elo", "syys", "loka",
       "marras", "joulu"},
      {"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"},
      {"su", "ma", "ti", "ke", "to", "pe", "la"}}},
    {0x15,  // Polish
     {{"styczeń", "luty", "marzec", "kwiecień", "maj", "czerwiec", "lipiec", "sierpień", "wrzesień",
       "październik", "listopad", "grudzień"},
      {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź", "lis", "gru"},
      {"niedziela", "poniedziałek", "wtorek", "środa", "czwartek", "piątek", "sobota"},
      {"N", "Pn", "Wt", "Śr", "Cz", "Pt", "So"}}},
    {0x05,  // Czech
     {{"leden", "únor", "březen", "duben", "květen", "červen", "červenec", "srpen", "září", "říjen",
       "listopad", "prosinec"},
      {"led", "úno", "bře", "dub", "kvě", "čvn", "čvc", "srp", "zář", "říj", "lis", "pro"},
      {"neděle", "pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota"},
      {"ne", "po", "út", "st", "čt", "pá", "so"}}},
    {0x19,  // Russian
     {{"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь",
       "Октябрь", "Ноябрь", "Декабрь"},
      {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"},
      {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"},
      {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"}}},
    {0x1F,  // Turkish
     {{"Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim",
       "Kasım", "Aralık"},
      {"Oca", "Şub", "Mar", "Nis", "May", "Haz", "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"},
      {"Pazar", "Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi"},
      {"Paz", "Pzt", "Sal", "Çar", "Per", "Cum", "Cmt"}}},
};

}  // namespace

std::uint8_t calendarNamesFor(std::uint32_t lcid) {
  const std::uint32_t primary = lcid & 0x3FF;
  for (std::size_t i = 1; i < std::size(kLanguages); ++i) {
    if (kLanguages[i].primary == primary) return static_cast<std::uint8_t>(i);
  }
  return 0;
}

const CalendarNames& calendarNames(std::uint8_t index) {
  return kLanguages[index < std::size(kLanguages) ? index : 0].names;
}

}  // namespace excel::nf

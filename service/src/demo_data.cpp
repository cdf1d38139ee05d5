// The demo catalogue: fictional films and series with Persian and original
// titles, people, files in several containers, subtitles, categories, live
// channels, plans, comments and releases.
#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crypto.hpp"
#include "schema.hpp"
#include "text.hpp"

namespace noralux::service {

using nlohmann::json;

namespace {

// Each sign-in account carries a role, display name, email and password. seed_demo_data gives them
// user ids 1 to 4 in this order, so the second account gets the active subscription and the first
// writes an anonymous reply. The passwords are stored only as hashes made at seed time.
const DemoAccount kAccounts[] = {
    {"user", "کاربر نمونه", "demo@noralux.local", "noralux-demo"},
    {"user", "مشترک نمونه", "subscriber@noralux.local", "noralux-subscriber"},
    {"vip", "مهمان ویژه", "vip@noralux.local", "noralux-vip"},
    {"admin", "مدیر نورالوکس", "admin@noralux.local", "noralux-admin"},
};

// A genre slug is what title rows and category rows refer to. The list order becomes
// genres.position.
struct GenreRow {
  const char* slug;
  const char* name;
};
const GenreRow kGenres[] = {
    {"drama", "درام"},
    {"action", "اکشن"},
    {"comedy", "کمدی"},
    {"sci-fi", "علمی تخیلی"},
    {"animation", "انیمیشن"},
    {"crime", "جنایی"},
    {"thriller", "هیجان‌انگیز"},
    {"family", "خانوادگی"},
    {"history", "تاریخی"},
    {"romance", "عاشقانه"},
    {"adventure", "ماجراجویی"},
    {"mystery", "معمایی"},
};

// People are inserted in list order, and insert_title computes person_id as list position plus
// one, wrapping at the list length. The 18 rows here therefore enter the cast and crew formulas
// directly.
struct PersonRow {
  const char* slug;
  const char* name;
  const char* original;
};
const PersonRow kPeople[] = {
    {"leila-farahani", "لیلا فراهانی", "Leila Farahani"},
    {"arash-kamali", "آرش کمالی", "Arash Kamali"},
    {"nora-bennett", "نورا بنت", "Nora Bennett"},
    {"samuel-hart", "ساموئل هارت", "Samuel Hart"},
    {"mina-rostami", "مینا رستمی", "Mina Rostami"},
    {"daniel-moreau", "دنیل مورو", "Daniel Moreau"},
    {"kenji-aoyama", "کنجی آئویاما", "Kenji Aoyama"},
    {"sara-jalali", "سارا جلالی", "Sara Jalali"},
    {"elena-ruiz", "النا رویز", "Elena Ruiz"},
    {"omid-tehrani", "امید تهرانی", "Omid Tehrani"},
    {"hana-seo", "هانا سئو", "Hana Seo"},
    {"marco-bellini", "مارکو بلینی", "Marco Bellini"},
    {"parisa-navab", "پریسا نواب", "Parisa Navab"},
    {"thomas-greer", "توماس گریر", "Thomas Greer"},
    {"reza-afshar", "رضا افشار", "Reza Afshar"},
    {"anna-keller", "آنا کلر", "Anna Keller"},
    {"kamran-sadeghi", "کامران صادقی", "Kamran Sadeghi"},
    {"julia-novak", "جولیا نواک", "Julia Novak"},
};

// genres holds up to three slugs; unused slots are null through aggregate initialisation and are
// skipped on insert. rating is stored as given and also sets top250 when it is 7.5 or more.
// country becomes the first country row.
struct TitleRow {
  const char* slug;
  const char* persian;
  const char* original;
  int year;
  std::array<const char*, 3> genres;
  const char* country;
  const char* age;
  double rating;
  int votes;
  int minutes;
  const char* tagline;
  const char* overview;
};

// Each film's position in this list becomes the index behind its release date, publish time, cast,
// dub and subtitle flags and archive flags. Inserting or reordering a row therefore changes the
// generated data of every film after it.
const TitleRow kFilms[] = {
    {"shadows-of-the-city",
     "سایه‌های شهر",
     "Shadows of the City",
     2019,
     {"drama", "crime"},
     "ایران",
     "PG-13",
     8.1,
     182300,
     118,
     "شهر هرگز نمی‌خوابد.",
     "کارآگاهی خسته در شب‌های بارانی تهران ردّ "
     "پرونده‌ای "
     "قدیمی "
     "را "
     "می‌گیرد "
     "که "
     "به "
     "خانواده‌ی "
     "خودش می‌رسد."},
    {"the-last-orchard",
     "آخرین باغ",
     "The Last Orchard",
     2021,
     {"drama", "family"},
     "ایران",
     "G",
     7.6,
     45100,
     104,
     "ریشه‌ها فراموش نمی‌کنند.",
     "سه خواهر برای نجات باغ پدری از فروش، تابستانی پرماجرا را کنار هم "
     "می‌گذرانند."},
    {"iron-horizon",
     "افق آهنین",
     "Iron Horizon",
     2023,
     {"action", "sci-fi"},
     "آمریکا",
     "PG-13",
     6.9,
     220400,
     131,
     "آخرین مرز، آسمان است.",
     "خلبانی آزمایشی در ایستگاهی مداری با خرابکاری "
     "روبه‌رو "
     "می‌شود "
     "که "
     "سرنوشت "
     "زمین "
     "را "
     "تهدید "
     "می‌کند."},
    {"paper-lanterns",
     "فانوس‌های کاغذی",
     "Paper Lanterns",
     2018,
     {"animation", "family"},
     "ژاپن",
     "G",
     8.3,
     98200,
     96,
     "هر نوری قصه‌ای دارد.",
     "دخترکی در جشن فانوس‌ها راهی به دنیای ارواح مهربان "
     "رودخانه "
     "پیدا "
     "می‌کند."},
    {"the-quiet-witness",
     "شاهد خاموش",
     "The Quiet Witness",
     2020,
     {"thriller", "mystery"},
     "انگلستان",
     "R",
     7.4,
     76500,
     112,
     "او همه چیز را دید.",
     "تنها شاهد یک قتل، پسری ناشنواست که باید پیش از قاتل، حقیقت را به پلیس برساند."},
    {"salt-and-saffron",
     "نمک و زعفران",
     "Salt and Saffron",
     2022,
     {"comedy", "romance"},
     "ایران",
     "PG",
     6.8,
     23400,
     101,
     "عشق، چاشنی می‌خواهد.",
     "آشپزی جوان و منتقدی سخت‌گیر برای مسابقه‌ای "
     "تلویزیونی "
     "ناچار "
     "به "
     "همکاری "
     "می‌شوند."},
    {"northern-lights",
     "شفق شمالی",
     "Northern Lights",
     2017,
     {"drama", "romance"},
     "آلمان",
     "PG-13",
     7.2,
     51200,
     109,
     "زیر آسمانی که می‌رقصد.",
     "عکاسی تنها در سفری زمستانی به شمال، با گذشته‌ای "
     "روبه‌رو "
     "می‌شود "
     "که "
     "از "
     "آن "
     "گریخته "
     "بود."},
    {"the-clockmaker",
     "ساعت‌ساز",
     "The Clockmaker",
     2016,
     {"mystery", "drama"},
     "فرانسه",
     "PG",
     7.9,
     88800,
     115,
     "زمان، رازی دارد.",
     "ساعت‌سازی پیر در پاریس، ساعتی می‌سازد که "
     "لحظه‌های "
     "از "
     "دست‌رفته "
     "را "
     "بازمی‌گرداند."},
    {"desert-run",
     "فرار در کویر",
     "Desert Run",
     2021,
     {"action", "adventure"},
     "ایران",
     "PG-13",
     6.6,
     31900,
     99,
     "راهی برای بازگشت نیست.",
     "دو راننده‌ی رالی در میانه‌ی کویر لوت گم می‌شوند و "
     "باید "
     "برای "
     "زنده "
     "ماندن "
     "با "
     "هم "
     "کنار "
     "بیایند."},
    {"the-glass-garden",
     "باغ شیشه‌ای",
     "The Glass Garden",
     2015,
     {"drama"},
     "ایتالیا",
     "PG",
     7.7,
     40200,
     122,
     "زیبایی شکننده است.",
     "گل‌فروشی نابینا در ناپل، باغی از شیشه می‌سازد که "
     "تمام "
     "محله "
     "را "
     "دگرگون "
     "می‌کند."},
    {"moonlit-harbor",
     "بندر مهتاب",
     "Moonlit Harbor",
     2019,
     {"romance", "drama"},
     "کره جنوبی",
     "PG-13",
     7.5,
     64300,
     117,
     "دریا همه چیز را به یاد دارد.",
     "ماهیگیری جوان و معلمی تازه‌وارد در بندری کوچک، "
     "راز "
     "غرق "
     "شدن "
     "یک "
     "کشتی "
     "را "
     "کشف "
     "می‌کنند."},
    {"code-of-silence",
     "قانون سکوت",
     "Code of Silence",
     2018,
     {"crime", "thriller"},
     "آمریکا",
     "R",
     7.8,
     143000,
     128,
     "هر سکوتی بهایی دارد.",
     "مأموری نفوذی در خانواده‌ای جنایتکار، میان "
     "وفاداری "
     "و "
     "وظیفه "
     "گرفتار "
     "می‌شود."},
    {"little-giants",
     "غول‌های کوچک",
     "Little Giants",
     2020,
     {"animation", "comedy"},
     "آمریکا",
     "G",
     7.0,
     57400,
     92,
     "کوچک باش، بزرگ فکر کن.",
     "گروهی از مورچه‌های ماجراجو برای نجات کلونی از "
     "سیل، "
     "سفری "
     "بزرگ "
     "را "
     "آغاز "
     "می‌کنند."},
    {"the-silk-road",
     "جاده ابریشم",
     "The Silk Road",
     2014,
     {"history", "adventure"},
     "ایران",
     "PG-13",
     7.3,
     28700,
     141,
     "راهی که جهان را به هم دوخت.",
     "کاروانی از نیشابور تا سمرقند، میان طوفان و راهزن، "
     "محموله‌ای "
     "مرموز "
     "را "
     "جابه‌جا "
     "می‌کند."},
    {"echoes",
     "پژواک",
     "Echoes",
     2022,
     {"sci-fi", "mystery"},
     "انگلستان",
     "PG-13",
     7.1,
     69900,
     108,
     "صدایی از آینده.",
     "دانشمندی صوتی پیامی ضبط می‌کند که گویی از ده سال "
     "بعد "
     "فرستاده "
     "شده "
     "است."},
    {"the-wedding-guest",
     "مهمان عروسی",
     "The Wedding Guest",
     2019,
     {"comedy"},
     "هند",
     "PG",
     6.5,
     19800,
     134,
     "هیچ‌کس او را دعوت نکرده بود.",
     "مردی اشتباهی به عروسی‌ای سه‌روزه می‌رود و کم‌کم "
     "محبوب‌ترین "
     "مهمان "
     "می‌شود."},
    {"winter-sparrow",
     "گنجشک زمستانی",
     "Winter Sparrow",
     2013,
     {"drama", "family"},
     "ایران",
     "G",
     8.0,
     36100,
     94,
     "بهار دوباره می‌آید.",
     "پسری روستایی برای خریدن کفش برای خواهرش، در "
     "مسابقه‌ی "
     "دوی "
     "مدرسه "
     "شرکت "
     "می‌کند."},
    {"steel-rain",
     "باران فولادی",
     "Steel Rain",
     2023,
     {"action", "thriller"},
     "کره جنوبی",
     "R",
     6.7,
     88100,
     126,
     "آسمان فرو می‌ریزد.",
     "محافظی کارکشته باید دیپلماتی را از شهری در محاصره بیرون ببرد."},
    {"the-cartographer",
     "نقشه‌نگار",
     "The Cartographer",
     2017,
     {"adventure", "history"},
     "اسپانیا",
     "PG",
     7.4,
     33300,
     119,
     "جهان، روی کاغذ.",
     "نقشه‌نگاری در قرن شانزدهم، سرزمینی را ترسیم "
     "می‌کند "
     "که "
     "هیچ‌کس "
     "باورش "
     "ندارد."},
    {"after-the-storm",
     "پس از طوفان",
     "After the Storm",
     2021,
     {"drama"},
     "ژاپن",
     "PG",
     7.9,
     47600,
     117,
     "آرامش، آغاز راه است.",
     "پدری ورشکسته پس از طوفانی سهمگین، فرصتی دوباره برای نزدیک شدن به پسرش پیدا "
     "می‌کند."},
    {"the-heist-club",
     "باشگاه سرقت",
     "The Heist Club",
     2022,
     {"crime", "comedy"},
     "فرانسه",
     "PG-13",
     6.9,
     72500,
     110,
     "بازنشستگی؟ هرگز.",
     "چهار سارق بازنشسته برای آخرین بار در موزه‌ی لوور "
     "نقشه "
     "می‌کشند."},
    {"blue-lagoon-station",
     "ایستگاه مرداب آبی",
     "Blue Lagoon Station",
     2024,
     {"sci-fi", "thriller"},
     "آمریکا",
     "PG-13",
     6.4,
     41200,
     113,
     "زیر آب، کسی صدایت را نمی‌شنود.",
     "خدمه‌ی یک ایستگاه پژوهشی زیر دریا، موجودی "
     "ناشناخته "
     "را "
     "در "
     "اعماق "
     "می‌یابند."},
    {"a-song-for-tara",
     "آوازی برای تارا",
     "A Song for Tara",
     2018,
     {"romance", "drama"},
     "ایران",
     "PG",
     7.0,
     21500,
     102,
     "بعضی آوازها تمام نمی‌شوند.",
     "نوازنده‌ای دوره‌گرد برای دختری که صدایش را از دست "
     "داده، "
     "آخرین "
     "ترانه‌اش "
     "را "
     "می‌سازد."},
    {"the-lighthouse-keeper",
     "نگهبان فانوس دریایی",
     "The Lighthouse Keeper",
     2012,
     {"mystery", "drama"},
     "انگلستان",
     "PG-13",
     7.6,
     58900,
     106,
     "نور، همیشه راه را نشان نمی‌دهد.",
     "نگهبانی جدید در جزیره‌ای دورافتاده، دفترچه‌ی "
     "خاطرات "
     "نگهبان "
     "گم‌شده‌ی "
     "قبلی "
     "را "
     "پیدا "
     "می‌کند."},
    {"rooftop-summer",
     "تابستان پشت‌بام",
     "Rooftop Summer",
     2023,
     {"comedy", "family"},
     "ایران",
     "G",
     6.9,
     15400,
     97,
     "شهر، از آن بالا قشنگ‌تر است.",
     "بچه‌های یک مجتمع مسکونی در تابستانی داغ، پشت‌بام "
     "را "
     "به "
     "سینمای "
     "محله "
     "تبدیل "
     "می‌کنند."},
    {"the-iron-crown",
     "تاج آهنین",
     "The Iron Crown",
     2016,
     {"history", "action"},
     "ایتالیا",
     "R",
     7.2,
     94300,
     144,
     "قدرت، بهایی دارد.",
     "شاهزاده‌ای تبعیدی برای بازپس‌گیری تاج پدرش، "
     "ارتشی "
     "از "
     "مردم "
     "عادی "
     "گرد "
     "می‌آورد."},
    {"sky-whales",
     "نهنگ‌های آسمان",
     "Sky Whales",
     2021,
     {"animation", "adventure"},
     "ژاپن",
     "G",
     8.2,
     62100,
     101,
     "در آسمان شنا کن.",
     "پسری مکانیک با نهنگ‌هایی پرنده دوست می‌شود که در "
     "ابرها "
     "زندگی "
     "می‌کنند."},
    {"night-train-to-tabriz",
     "قطار شب تبریز",
     "Night Train to Tabriz",
     2020,
     {"thriller", "mystery"},
     "ایران",
     "PG-13",
     7.5,
     30800,
     111,
     "تا صبح، کسی پیاده نمی‌شود.",
     "مسافری در قطار شب تبریز ناپدید می‌شود و همه‌ی "
     "مسافران "
     "مظنون‌اند."},
    {"the-baker-of-lyon",
     "نانوای لیون",
     "The Baker of Lyon",
     2015,
     {"comedy", "romance"},
     "فرانسه",
     "PG",
     6.8,
     27300,
     98,
     "عشق با بوی نان تازه.",
     "نانوایی بدخلق و دانشجویی پرانرژی، نانوایی قدیمی محله را از تعطیلی نجات "
     "می‌دهند."},
    {"frontier",
     "مرز",
     "Frontier",
     2011,
     {"drama", "history"},
     "ایران",
     "R",
     8.4,
     52700,
     127,
     "خانه، آن سوی خط است.",
     "سربازی جوان در روزهای آخر جنگ، مأمور رساندن "
     "نامه‌ای "
     "به "
     "روستایی "
     "مرزی "
     "می‌شود."},
    {"digital-ghost",
     "شبح دیجیتال",
     "Digital Ghost",
     2024,
     {"sci-fi", "crime"},
     "آمریکا",
     "PG-13",
     6.3,
     38500,
     105,
     "او در شبکه زنده است.",
     "برنامه‌نویسی درمی‌یابد که هوش مصنوعی‌اش از "
     "حافظه‌ی "
     "یک "
     "مقتول "
     "ساخته "
     "شده "
     "است."},
    {"grandmas-recipe",
     "دستور پخت مادربزرگ",
     "Grandma's Recipe",
     2022,
     {"family", "comedy"},
     "ایران",
     "G",
     7.1,
     12900,
     93,
     "راز، در دیگ است.",
     "نوه‌ها برای پیدا کردن دستور پخت گم‌شده‌ی "
     "مادربزرگ، "
     "کل "
     "فامیل "
     "را "
     "زیر "
     "و "
     "رو "
     "می‌کنند."},
    {"the-ninth-floor",
     "طبقه نهم",
     "The Ninth Floor",
     2019,
     {"thriller"},
     "اسپانیا",
     "R",
     6.9,
     49600,
     100,
     "آسانسور آنجا نمی‌ایستد.",
     "کارمندی تازه‌کار کشف می‌کند طبقه‌ی نهم ساختمان "
     "اداره، "
     "در "
     "هیچ "
     "نقشه‌ای "
     "وجود "
     "ندارد."},
    {"river-of-stars",
     "رود ستارگان",
     "River of Stars",
     2017,
     {"romance", "sci-fi"},
     "کره جنوبی",
     "PG",
     7.3,
     44800,
     114,
     "فاصله، فقط یک عدد است.",
     "فضانوردی در مأموریتی طولانی، از طریق پیام‌های "
     "تأخیری "
     "عاشق "
     "مهندس "
     "زمینی "
     "می‌شود."},
    {"the-falconer",
     "بازدار",
     "The Falconer",
     2014,
     {"adventure", "drama"},
     "ایران",
     "PG",
     7.7,
     19900,
     108,
     "پرواز، آزادی است.",
     "پیرمردی بازدار در کوه‌های زاگرس، هنرش را به نوه‌ی "
     "شهری‌اش "
     "می‌آموزد."},
    {"operation-mirage",
     "عملیات سراب",
     "Operation Mirage",
     2020,
     {"action", "crime"},
     "انگلستان",
     "R",
     6.6,
     81200,
     122,
     "هیچ‌چیز آن‌طور که به نظر می‌رسد نیست.",
     "تیمی از مأموران مخفی برای توقف قاچاق آثار باستانی به بازار سیاه نفوذ "
     "می‌کنند."},
    {"the-puppet-theater",
     "تئاتر عروسکی",
     "The Puppet Theater",
     2010,
     {"drama", "mystery"},
     "آلمان",
     "PG-13",
     7.8,
     34100,
     116,
     "نخ‌ها را چه کسی می‌کشد؟",
     "در برلین دهه‌ی پنجاه، عروسک‌گردانی پیر "
     "پیام‌هایی "
     "پنهان "
     "را "
     "در "
     "نمایش‌هایش "
     "جابه‌جا "
     "می‌کند."},
    {"coastline",
     "خط ساحلی",
     "Coastline",
     2023,
     {"drama", "romance"},
     "اسپانیا",
     "PG-13",
     7.0,
     22700,
     103,
     "هر موج، آغازی تازه است.",
     "موج‌سواری مصدوم در روستایی ساحلی، به کودکان محلی "
     "موج‌سواری "
     "یاد "
     "می‌دهد."},
    {"the-missing-chapter",
     "فصل گمشده",
     "The Missing Chapter",
     2021,
     {"mystery", "thriller"},
     "ایران",
     "PG-13",
     7.4,
     26400,
     109,
     "پایان داستان، نوشته نشده است.",
     "ویراستاری جوان در دست‌نوشته‌ی رمانی ناتمام، "
     "سرنخ‌های "
     "یک "
     "ناپدید "
     "شدن "
     "واقعی "
     "را "
     "می‌یابد."},
    {"tiny-robot",
     "ربات کوچولو",
     "Tiny Robot",
     2024,
     {"animation", "sci-fi"},
     "آمریکا",
     "G",
     7.2,
     35600,
     88,
     "بزرگ‌ترین قلب، در کوچک‌ترین بدن.",
     "رباتی نظافتچی در کارخانه‌ای متروک، دنبال صاحب "
     "گم‌شده‌اش "
     "می‌گردد."},
};

// The season and episode counts apply to every season alike; for example, 3 and 6 give 18
// episodes.
struct SeriesRow {
  TitleRow title;
  int seasons;
  int episodes;
};

// Series are seeded after all films. Seeder::series maps position i to title index 3i+1, so their
// dates and publish times interleave with those of the films.
const SeriesRow kSeries[] = {
    {{"the-tehran-files",
      "پرونده‌های تهران",
      "The Tehran Files",
      2020,
      {"crime", "drama"},
      "ایران",
      "PG-13",
      8.2,
      41200,
      48,
      "هر پرونده، یک راز.",
      "تیمی از کارآگاهان جوان پلیس آگاهی، پرونده‌های "
      "پیچیده‌ی "
      "پایتخت "
      "را "
      "یکی‌یکی "
      "حل "
      "می‌کنند."},
     3,
     6},
    {{"orbit",
      "مدار",
      "Orbit",
      2021,
      {"sci-fi", "drama"},
      "آمریکا",
      "PG-13",
      7.9,
      128400,
      52,
      "خانه، چهارصد کیلومتر پایین‌تر است.",
      "زندگی شش فضانورد در نخستین هتل مداری جهان، وقتی ارتباط با زمین قطع "
      "می‌شود."},
     2,
     5},
    {{"the-family-inn",
      "مسافرخانه خانوادگی",
      "The Family Inn",
      2019,
      {"comedy", "family"},
      "ایران",
      "G",
      7.6,
      18300,
      30,
      "همیشه یک اتاق خالی هست.",
      "خانواده‌ای پرجمعیت مسافرخانه‌ای قدیمی در شمال "
      "را "
      "با "
      "ماجراهای "
      "بی‌پایان "
      "اداره "
      "می‌کند."},
     3,
     5},
    {{"kingdom-of-sand",
      "پادشاهی شن",
      "Kingdom of Sand",
      2018,
      {"history", "drama"},
      "انگلستان",
      "R",
      8.0,
      97600,
      58,
      "شن، همه چیز را می‌پوشاند.",
      "کشمکش قدرت در دربار پادشاهی باستانی میان دو برادر و "
      "ملکه‌ای "
      "زیرک."},
     2,
     6},
    {{"little-detectives",
      "کارآگاهان کوچک",
      "Little Detectives",
      2022,
      {"animation", "mystery"},
      "فرانسه",
      "G",
      7.3,
      9800,
      22,
      "هیچ معمایی بزرگ نیست.",
      "سه کودک و گربه‌ی باهوششان، معماهای محله را حل "
      "می‌کنند."},
     2,
     6},
    {{"signal",
      "سیگنال",
      "Signal",
      2023,
      {"thriller", "sci-fi"},
      "کره جنوبی",
      "R",
      8.3,
      86100,
      61,
      "گذشته پاسخ می‌دهد.",
      "بی‌سیمی قدیمی، کارآگاهی امروزی را به همکاری از "
      "سال "
      "۱۹۸۹ "
      "وصل "
      "می‌کند."},
     2,
     5},
    {{"the-bazaar",
      "بازار",
      "The Bazaar",
      2017,
      {"drama", "crime"},
      "ایران",
      "PG-13",
      7.8,
      22900,
      45,
      "در بازار، همه چیز خریدنی است.",
      "رقابت دو خانواده‌ی تاجر در بازار بزرگ، نسل به نسل "
      "ادامه "
      "دارد."},
     3,
     4},
    {{"chefs-table-stories",
      "قصه‌های آشپزخانه",
      "Kitchen Stories",
      2021,
      {"comedy", "romance"},
      "ایتالیا",
      "PG",
      7.1,
      14600,
      35,
      "هر غذا، یک خاطره.",
      "رستورانی کوچک در رم و آدم‌هایی که هر شب سر میزهایش "
      "قصه‌ای "
      "تازه "
      "می‌سازند."},
     2,
     5},
    {{"the-outpost",
      "پاسگاه",
      "The Outpost",
      2016,
      {"action", "adventure"},
      "آمریکا",
      "R",
      7.4,
      55300,
      50,
      "آخرین خط دفاع.",
      "گروهی از سربازان در پاسگاهی دورافتاده با تهدیدی ناشناخته "
      "روبه‌رو "
      "می‌شوند."},
     3,
     4},
    {{"whispers-of-shiraz",
      "نجوای شیراز",
      "Whispers of Shiraz",
      2024,
      {"romance", "history"},
      "ایران",
      "PG",
      7.7,
      11200,
      42,
      "عشق در شهر شعر.",
      "داستان عاشقانه‌ای در شیراز دوره‌ی قاجار، میان "
      "نقاش "
      "دربار "
      "و "
      "دختر "
      "کتاب‌فروش."},
     2,
     6},
    {{"deep-blue",
      "آبی عمیق",
      "Deep Blue",
      2020,
      {"mystery", "thriller"},
      "آلمان",
      "PG-13",
      7.5,
      43700,
      47,
      "اقیانوس رازدار است.",
      "غواصی پژوهشگر در دریای شمال، لاشه‌ی "
      "زیردریایی‌ای "
      "را "
      "می‌یابد "
      "که "
      "نباید "
      "وجود "
      "داشته "
      "باشد."},
     2,
     5},
    {{"school-of-dreams",
      "مدرسه رویاها",
      "School of Dreams",
      2022,
      {"family", "comedy"},
      "هند",
      "G",
      7.0,
      16800,
      38,
      "رویا، درس اول است.",
      "معلمی تازه‌کار در روستایی دور، مدرسه‌ای تعطیل را "
      "دوباره "
      "زنده "
      "می‌کند."},
     3,
     5},
};

// The slug is what channel rows link to. The list order becomes live_categories.position.
struct LiveCategoryRow {
  const char* slug;
  const char* name;
};
const LiveCategoryRow kLiveCategories[] = {
    {"news", "News"},
    {"sports", "Sports"},
    {"kids", "Kids"},
    {"music", "Music"},
    {"movies", "Movies"},
    {"documentary", "Documentary"},
    {"entertainment", "Entertainment"},
    {"religious", "Religious"},
    {"regional_tv", "Regional TV"},
};

// quality and label may be null and are then stored as NULL; source is stored as given.
struct StreamRow {
  const char* quality;
  const char* label;
  const char* source;
};
// A channel lists up to two category slugs, with null slots skipped, and one or more streams, the
// first of which becomes primary.
struct ChannelRow {
  const char* slug;
  const char* name;
  const char* country;
  bool featured;
  std::array<const char*, 2> categories;
  std::vector<StreamRow> streams;
};

// The list is built once, on the first call, and shared by later calls. Stream order matters:
// position 0 is the primary stream.
const std::vector<ChannelRow>& channels() {
  static const std::vector<ChannelRow> rows = {
      {"noralux-news",
       "نورالوکس خبر",
       "IR",
       true,
       {"news"},
       {{"720p", "HD", "b"}, {"360p", "SD", "a"}}},
      {"varzesh-plus",
       "ورزش پلاس",
       "IR",
       true,
       {"sports"},
       {{"720p", "HD", "b"}, {"360p", "SD", "a"}, {nullptr, nullptr, "a"}}},
      {"koodak-land", "سرزمین کودک", "IR", true, {"kids", "entertainment"}, {{"360p", "SD", "a"}}},
      {"avaye-shahr", "آوای شهر", "IR", false, {"music"}, {{"480p", "استریو", "b"}}},
      {"cinema-one",
       "سینما یک",
       "IR",
       true,
       {"movies"},
       {{"720p", "HD", "b"}, {"360p", "SD", "a"}}},
      {"mostanad", "مستند", "IR", false, {"documentary"}, {{"360p", nullptr, "a"}}},
      {"sargarmi", "سرگرمی", "IR", false, {"entertainment"}, {{"480p", "SD", "b"}}},
      {"world-news-24", "خبر جهان ۲۴", "GB", false, {"news"}, {{"720p", "HD", "b"}}},
      {"football-live",
       "فوتبال زنده",
       "IR",
       false,
       {"sports"},
       {{"720p", "HD", "b"}, {"360p", "SD", "a"}}},
      {"cartoon-box", "جعبه کارتون", "IR", false, {"kids"}, {{"360p", "SD", "a"}}},
      {"maaref", "معارف", "IR", false, {"religious"}, {{"360p", "SD", "a"}}},
      {"classic-melodies",
       "نغمه‌های ماندگار",
       "IR",
       false,
       {"music"},
       {{"360p", "SD", "a"}}},
      {"nature-world", "دنیای طبیعت", "DE", false, {"documentary"}, {{"480p", "HD", "b"}}},
      {"tabriz-tv",
       "شبکه تبریز",
       "IR",
       false,
       {"regional_tv", "entertainment"},
       {{"360p", "SD", "a"}}},
  };
  return rows;
}

// quality labels the file name and the JSON entry, clip is the media the file row points at, and
// with_subtitles attaches two subtitle rows.
struct ClipChoice {
  const char* quality;
  const char* clip;
  bool with_subtitles;
};

// Spaces become dots and apostrophes are dropped, while other punctuation is kept. For example,
// "Grandma's Recipe" of 2022 gives "Grandmas.Recipe.2022".
std::string release_name(const TitleRow& row) {
  std::string name;
  for (const char* c = row.original; *c; ++c) {
    if (*c == ' ') {
      name += '.';
    } else if (*c != '\'') {
      name += *c;
    }
  }
  return name + "." + std::to_string(row.year);
}

// Returns everything from the last dot on, dot included; for example, "clip-360.webm" gives
// ".webm". Every clip named in this file has a dot.
std::string extension_of(const std::string& clip) {
  return clip.substr(clip.rfind('.'));
}

// next_file and next_subtitle run across every title of one seed. File ids f1, f2, ... and
// subtitle ids s1, s2, ... are therefore unique and follow insertion order, films before series.
struct Seeder {
  Database& db;
  int next_file = 1;
  int next_subtitle = 1;

  // One audio variant: quality groups, each with one file group of one file.
  json variant(std::int64_t title_id, const std::string& audio_type,
               const std::vector<ClipChoice>& choices, const std::string& base, bool archive_first,
               int subtitle_offset) {
    // Each choice becomes one file row plus one quality entry holding a single group with that one
    // file id, so the JSON and the files table name the same ids.
    json qualities = json::array();
    bool first = true;
    for (const auto& choice : choices) {
      const std::string id = "f" + std::to_string(next_file++);
      // For example, base "Shadows.of.the.City.2019", quality 720p, dubbed, with an .mkv clip
      // gives "Shadows.of.the.City.2019.720p.Dubbed.mkv". The extension comes from the clip, not
      // from the quality.
      const std::string file_name = base + "." + choice.quality +
                                    (audio_type == "dubbed" ? ".Dubbed" : "") +
                                    extension_of(choice.clip);
      // Only the first choice of a variant can be an archive, and only when archive_first is set.
      const bool archive = archive_first && first;
      first = false;
      db.run("INSERT INTO files (id, title_id, clip, file_name, archive) VALUES (?, ?, ?, ?, ?)",
             id, title_id, std::string(choice.clip), file_name, archive);
      if (choice.with_subtitles) {
        // Two subtitle ids are taken per file. The first is a default Persian track at position 0,
        // shifted by subtitle_offset; the second is a non-default English track at position 1 with
        // no offset.
        const std::string fa = "s" + std::to_string(next_subtitle++);
        const std::string en = "s" + std::to_string(next_subtitle++);
        db.run(
            "INSERT INTO subtitles (id, file_id, language, label, is_default, offset_ms, "
            "position) VALUES (?, ?, 'fa', 'فارسی', 1, ?, 0)",
            fa, id, subtitle_offset);
        db.run(
            "INSERT INTO subtitles (id, file_id, language, label, is_default, offset_ms, "
            "position) VALUES (?, ?, 'en', 'English', 0, 0, 1)",
            en, id);
      }
      // The group title is the file name without its extension, for example
      // "Shadows.of.the.City.2019.720p.Dubbed".
      const std::string group_title = file_name.substr(0, file_name.rfind('.'));
      qualities.push_back(
          {{"quality", choice.quality},
           {"titles", json::array({{{"title", group_title}, {"files", json::array({id})}}})}});
    }
    return {{"audio_type", audio_type}, {"qualities", qualities}};
  }

  std::int64_t insert_title(const TitleRow& row, const std::string& type, int index, bool has_dub,
                            bool has_sub, std::int64_t now) {
    // The month is index%12+1 and the day is index%27+1, both zero-padded, so the day never passes
    // 27 and the date is always valid. For example, index 13 with year 2014 gives "2014-02-14".
    const std::string release_date =
        std::to_string(row.year) + "-" + (index % 12 + 1 < 10 ? "0" : "") +
        std::to_string(index % 12 + 1) + "-" + (index % 27 + 1 < 10 ? "0" : "") +
        std::to_string(index % 27 + 1);
    // Both names go into one folded search text, so a search in either script finds the title.
    const std::string search = fold_for_search(std::string(row.persian) + " " + row.original);
    // title and persian_title both receive the Persian name. published_at steps back three days
    // per index plus one hour, so index 2 is now minus 6 days and 1 hour.
    db.run(
        "INSERT INTO titles (slug, type, title, persian_title, original_title, tagline, overview, "
        "release_date, year, duration_minutes, imdb_rating, imdb_votes, age_rating, has_dub, "
        "has_sub, top250, published_at, search_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?)",
        std::string(row.slug), type, std::string(row.persian), std::string(row.persian),
        std::string(row.original), std::string(row.tagline), std::string(row.overview),
        release_date, row.year, row.minutes, row.rating, row.votes, std::string(row.age), has_dub,
        has_sub, row.rating >= 7.5, now - index * 86400LL * 3 - 3600, search);
    const auto id = db.last_insert_id();
    int position = 0;
    // position counts only the slots actually inserted, so genre positions run 0, 1, 2 without
    // gaps.
    for (const char* genre : row.genres) {
      if (genre) {
        db.run("INSERT INTO title_genres (title_id, genre_slug, position) VALUES (?, ?, ?)", id,
               std::string(genre), position++);
      }
    }
    db.run("INSERT INTO title_countries (title_id, country, position) VALUES (?, ?, 0)", id,
           std::string(row.country));
    // Indexes 1, 5, 9 and so on get a second country at position 1. It is one fixed name, or a
    // different fixed name when the first country already equals that one.
    if (index % 4 == 1) {
      db.run("INSERT INTO title_countries (title_id, country, position) VALUES (?, ?, 1)", id,
             std::string(std::string(row.country) == "آمریکا" ? "کانادا" : "آمریکا"));
    }
    // Three actors, a director and a writer, drawn from the people list.
    constexpr int people = sizeof(kPeople) / sizeof(kPeople[0]);
    const char* characters[] = {"نقش اصلی", "دوست قدیمی", "کارآگاه"};
    for (int k = 0; k < 3; ++k) {
      db.run(
          "INSERT INTO title_people (title_id, person_id, role, character_name, position) "
          "VALUES (?, ?, 'actor', ?, ?)",
          id, (index * 3 + k) % people + 1, std::string(characters[k]), k);
    }
    db.run(
        "INSERT INTO title_people (title_id, person_id, role, position) "
        "VALUES (?, ?, 'director', 0)",
        id, (index * 5 + 7) % people + 1);
    db.run(
        "INSERT INTO title_people (title_id, person_id, role, position) "
        "VALUES (?, ?, 'writer', 0)",
        id, (index * 7 + 3) % people + 1);
    return id;
  }

  void film(const TitleRow& row, int index, std::int64_t now) {
    // Films are dubbed on even indexes and subtitled unless index%3 is 2. Index 4 has both, index
    // 2 is only dubbed, index 1 is only subtitled, and index 5 has neither.
    const bool has_dub = index % 2 == 0;
    const bool has_sub = index % 3 != 2;
    const auto id = insert_title(row, "movie", index, has_dub, has_sub, now);
    const auto base = release_name(row);
    // The subtitled variant's offset is picked by index%3; for example, index 3 gets 0 and index 4
    // gets -1500 ms.
    const int offsets[] = {0, -1500, 2000};
    json downloads = json::array();
    // The original variant is always present with three qualities. Its first (1080p) file is an
    // archive when index%7 is 3, as at index 3 or 10.
    downloads.push_back(variant(id, "original",
                                {{"1080p", "clip-720.mkv", false},
                                 {"720p", "clip-720.mp4", false},
                                 {"480p", "clip-360.mkv", false}},
                                base, index % 7 == 3, 0));
    if (has_sub) {
      downloads.push_back(variant(id, "subtitled",
                                  {{"720p", "clip-720.mp4", true}, {"480p", "clip-360.mp4", true}},
                                  base, false, offsets[index % 3]));
    }
    if (has_dub) {
      // The first dubbed file is an archive when index%10 is 4. Those indexes (4, 14, 24, 34) are
      // all even, so those films are always dubbed.
      downloads.push_back(
          variant(id, "dubbed", {{"720p", "clip-720.mkv", false}, {"480p", "clip-360.webm", false}},
                  base, index % 10 == 4, 0));
    }
    // downloads stores the variant list as JSON text. It is written after the files exist, so it
    // names only ids that were inserted.
    db.run("UPDATE titles SET downloads = ? WHERE id = ?", downloads.dump(), id);
  }

  void series(const SeriesRow& row, int index, std::int64_t now) {
    // A series is dubbed when its index%3 is 0 and is always subtitled.
    const bool has_dub = index % 3 == 0;
    const bool has_sub = true;
    // Title index 3i+1 places the series nine days apart in publish time and drives their dates,
    // cast and countries. For example, series 0 uses index 1, which gives release date 2020-02-02
    // and a second country.
    const auto id = insert_title(row.title, "series", index * 3 + 1, has_dub, has_sub, now);
    const auto base = release_name(row.title);
    json seasons = json::array();
    for (int s = 1; s <= row.seasons; ++s) {
      json episodes = json::array();
      for (int e = 1; e <= row.episodes; ++e) {
        char code[32];
        // The episode code, such as ".S01E02", is appended to the base, so every file of that
        // episode carries it.
        std::snprintf(code, sizeof code, ".S%02dE%02d", s, e);
        json variants = json::array();
        // Only the first episode of each season can have an archived original, and only for series
        // with index%5 equal to 2 (positions 2 and 7).
        variants.push_back(variant(
            id, "original", {{"720p", "clip-720.mkv", false}, {"480p", "clip-360.mp4", false}},
            base + code, index % 5 == 2 && e == 1, 0));
        variants.push_back(
            variant(id, "subtitled", {{"480p", "clip-360.mp4", true}}, base + code, false, 0));
        if (has_dub) {
          variants.push_back(
              variant(id, "dubbed", {{"480p", "clip-360.webm", false}}, base + code, false, 0));
        }
        // Each episode adds two original files, one subtitled file and, when dubbed, one dubbed
        // file. A dubbed series with 3 seasons of 6 episodes therefore inserts 72 files.
        episodes.push_back({{"episode", e}, {"audio_variants", variants}});
      }
      seasons.push_back({{"season", s}, {"episodes", episodes}});
    }
    // For a series, downloads nests variants under seasons and episodes, unlike the flat variant
    // list stored for a film.
    db.run("UPDATE titles SET downloads = ? WHERE id = ?", seasons.dump(), id);
  }
};

}  // namespace

// Exposes the demo accounts as a pointer range so code outside this file can iterate them.
const DemoAccount* demo_accounts_begin() {
  return std::begin(kAccounts);
}
const DemoAccount* demo_accounts_end() {
  return std::end(kAccounts);
}

// Replaces all catalogue and user data with the demo set. It returns false only when a stop is
// requested during hashing, before anything is written, and it throws when a password cannot be
// hashed.
bool seed_demo_data(Database& db, std::stop_token stop) {
  const auto now = unix_now();
  // Password hashing is the slow part; do it before taking the write lock.
  std::vector<std::string> hashes;
  for (const auto& account : kAccounts) {
    if (stop.stop_requested()) {
      return false;
    }
    auto hash = crypto::hash_password(account.password);
    if (!hash) {
      throw std::runtime_error("cannot hash a demo password");
    }
    hashes.push_back(*hash);
  }

  // Every delete and insert below runs in this one transaction, which is committed at the end.
  Transaction transaction(db);
  // Tables are emptied dependents first, for example tokens before users, subtitles before files,
  // files before titles and live_streams before live_channels, so no remaining row ever refers to
  // a deleted one.
  for (const char* table : {"tokens",
                            "favorites",
                            "collection_items",
                            "collections",
                            "slides",
                            "comments",
                            "purchases",
                            "subscriptions",
                            "payments",
                            "subtitles",
                            "files",
                            "title_people",
                            "title_countries",
                            "title_genres",
                            "titles",
                            "people",
                            "genres",
                            "categories",
                            "live_streams",
                            "live_channel_categories",
                            "live_channels",
                            "live_categories",
                            "plans",
                            "gateways",
                            "releases",
                            "users"}) {
    db.exec(std::string("DELETE FROM ") + table);
  }
  // Free access is turned off on every seed. An existing signing key is kept; only a missing or
  // empty one is replaced with 32 random bytes written as 64 hex characters.
  write_setting(db, "free_access", "0");
  if (read_setting(db, "signing_key", "").empty()) {
    write_setting(db, "signing_key", crypto::random_hex(32));
  }

  // Users: the demo accounts, then a few commenters who cannot sign in.
  for (std::size_t i = 0; i < std::size(kAccounts); ++i) {
    // Demo users get explicit ids 1 to 4 in account order. They are created 400 days ago and
    // verified one day later.
    db.run(
        "INSERT INTO users (id, name, email, password_hash, role, created_at, "
        "email_verified_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        static_cast<std::int64_t>(i + 1), std::string(kAccounts[i].name),
        std::string(kAccounts[i].email), hashes[i], std::string(kAccounts[i].role),
        now - 400 * 86400LL, now - 399 * 86400LL);
  }
  const char* commenters[] = {"نگار", "بهرام", "سیما", "کیان", "مهسا"};
  for (std::size_t i = 0; i < std::size(commenters); ++i) {
    // Commenter rows get no explicit id and a NULL password_hash. The comments below refer to
    // these commenters as user ids 5 to 9.
    db.run(
        "INSERT INTO users (name, email, password_hash, role, created_at) "
        "VALUES (?, ?, NULL, 'user', ?)",
        std::string(commenters[i]), "viewer" + std::to_string(i + 1) + "@noralux.local",
        now - 200 * 86400LL);
  }

  int position = 0;
  for (const auto& genre : kGenres) {
    db.run("INSERT INTO genres (slug, name, position) VALUES (?, ?, ?)", std::string(genre.slug),
           std::string(genre.name), position++);
  }
  for (const auto& person : kPeople) {
    db.run("INSERT INTO people (slug, name, original_name) VALUES (?, ?, ?)",
           std::string(person.slug), std::string(person.name), std::string(person.original));
  }

  Seeder seeder{db};
  int index = 0;
  for (const auto& film : kFilms) {
    // Films are numbered from 0 in list order. The index restarts at 0 for series, which remap it
    // to 3i+1 themselves.
    seeder.film(film, index++, now);
  }
  index = 0;
  for (const auto& series : kSeries) {
    seeder.series(series, index++, now);
  }

  // Home slides: a few well-rated titles of both kinds.
  position = 0;
  for (const char* slug :
       {"shadows-of-the-city", "the-tehran-files", "sky-whales", "signal", "the-clockmaker"}) {
    // The slug is resolved inside SQL. position advances even when a slug matches no title, which
    // would leave a gap in the order.
    db.run("INSERT INTO slides (title_id, position) SELECT id, ? FROM titles WHERE slug = ?",
           position++, std::string(slug));
  }

  struct CategoryRow {
    const char* key;
    const char* title;
    const char* default_title;
    const char* kind;
    const char* type;
    const char* collection;
    const char* genre;
    int year_from;
    int year_to;
    const char* sort;
  };
  // A null collection or genre and a year of 0 are stored as NULL below. So new-releases has only
  // a lower bound of 2021, and classics has only an upper bound of 2015.
  const CategoryRow categories[] = {
      {"top-250", "۲۵۰ فیلم برتر", "Top 250", "collection", "movie", "top-250", nullptr, 0, 0,
       "-imdb_rating"},
      {"new-releases", "تازه‌ترین فیلم‌ها", "New releases", "collection", "movie",
       nullptr, nullptr, 2021, 0, "-release_date"},
      {"series", "سریال‌ها", "Series", "collection", "series", nullptr, nullptr, 0, 0,
       "-published_at"},
      {"classics", "کلاسیک‌ها", "Classics", "collection", "movie", nullptr, nullptr, 0,
       2015, "release_date"},
      {"drama", "درام", "Drama", "genre", "movie", nullptr, "drama", 0, 0, "-published_at"},
      {"action", "اکشن", "Action", "genre", "movie", nullptr, "action", 0, 0, "-published_at"},
      {"comedy", "کمدی", "Comedy", "genre", "movie", nullptr, "comedy", 0, 0, "-published_at"},
      {"sci-fi", "علمی تخیلی", "Science fiction", "genre", "movie", nullptr, "sci-fi", 0, 0,
       "-published_at"},
      {"animation", "انیمیشن", "Animation", "genre", "movie", nullptr, "animation", 0, 0,
       "-imdb_rating"},
      {"crime", "جنایی", "Crime", "genre", "movie", nullptr, "crime", 0, 0, "-published_at"},
      {"family", "خانوادگی", "Family", "genre", "movie", nullptr, "family", 0, 0, "-published_at"},
      {"mystery", "معمایی", "Mystery", "genre", "movie", nullptr, "mystery", 0, 0, "-published_at"},
  };
  position = 0;
  for (const auto& c : categories) {
    db.run(
        "INSERT INTO categories (key, title, default_title, kind, type, collection, genre, "
        "year_from, year_to, sort, with_image, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?)",
        std::string(c.key), std::string(c.title), std::string(c.default_title), std::string(c.kind),
        std::string(c.type), c.collection ? std::optional<std::string>(c.collection) : std::nullopt,
        c.genre ? std::optional<std::string>(c.genre) : std::nullopt,
        c.year_from ? std::optional<std::int64_t>(c.year_from) : std::nullopt,
        c.year_to ? std::optional<std::int64_t>(c.year_to) : std::nullopt, std::string(c.sort),
        // One category goes without an image, as the service sometimes sends.
        std::string(c.key) != "mystery", position++);
  }

  position = 0;
  for (const auto& category : kLiveCategories) {
    db.run("INSERT INTO live_categories (slug, name, position) VALUES (?, ?, ?)",
           std::string(category.slug), std::string(category.name), position++);
  }
  position = 0;
  // Channels are inserted in list order with a folded search text built from name and slug. Each
  // channel's new id is then used for its category links and its streams.
  for (const auto& channel : channels()) {
    db.run(
        "INSERT INTO live_channels (slug, name, country_code, is_featured, search_text, "
        "position) VALUES (?, ?, ?, ?, ?, ?)",
        std::string(channel.slug), std::string(channel.name), std::string(channel.country),
        channel.featured, fold_for_search(std::string(channel.name) + " " + channel.slug),
        position++);
    const auto channel_id = db.last_insert_id();
    for (const char* category : channel.categories) {
      if (category) {
        // Category links are resolved by slug through live_categories, so those rows must already
        // exist.
        db.run(
            "INSERT INTO live_channel_categories (channel_id, category_id) "
            "SELECT ?, id FROM live_categories WHERE slug = ?",
            channel_id, std::string(category));
      }
    }
    int stream_position = 0;
    for (const auto& stream : channel.streams) {
      // Stream ids are the channel slug plus a 1-based number, for example "varzesh-plus-3". Only
      // position 0 is primary, and a null quality or label becomes NULL.
      const std::string id = std::string(channel.slug) + "-" + std::to_string(stream_position + 1);
      db.run(
          "INSERT INTO live_streams (id, channel_id, quality, label, is_primary, source, "
          "position) VALUES (?, ?, ?, ?, ?, ?, ?)",
          id, channel_id,
          stream.quality ? std::optional<std::string>(stream.quality) : std::nullopt,
          stream.label ? std::optional<std::string>(stream.label) : std::nullopt,
          stream_position == 0, std::string(stream.source), stream_position);
      ++stream_position;
    }
  }

  // These rows are inserted without column names, so each value list must follow the table's
  // column order.
  db.run("INSERT INTO plans VALUES ('1', 'اشتراک یک‌ماهه', 1, 2490000, 499, 1, 0)");
  db.run("INSERT INTO plans VALUES ('3', 'اشتراک سه‌ماهه', 3, 6990000, 1299, 1, 1)");
  db.run(
      "INSERT INTO plans VALUES ('12', 'اشتراک یک‌ساله', 12, 24900000, 4499, 1, 2)");
  db.run("INSERT INTO gateways VALUES ('payping', 'پی‌پینگ', 'IRR', 0)");
  db.run("INSERT INTO gateways VALUES ('heleket', 'هلکت', 'USD', 1)");
  db.run("INSERT INTO gateways VALUES ('nowpayments', 'نوپیمنتس', 'USD', 2)");
  // A driver this client does not know; it must be dropped from the list.
  db.run("INSERT INTO gateways VALUES ('sandpay', 'سندپی', 'IRR', 3)");

  // The subscriber has a month that started ten days ago, bought through a gateway.
  db.run(
      "INSERT INTO purchases (user_id, payment_id, plan_name, duration_months, gateway_name, "
      "amount_irr, amount_usd_cents, currency, reference_id, purchased_at, starts_at, ends_at) "
      "VALUES (2, NULL, 'اشتراک یک‌ماهه', 1, 'پی‌پینگ', 2490000, NULL, "
      "'IRR', "
      "'PP-58213077', "
      "?, "
      "?, ?)",
      now - 10 * 86400LL, now - 10 * 86400LL, now + 20 * 86400LL);
  // The second demo account (user 2) gets a subscription running from ten days ago to twenty days
  // ahead. It matches the purchase row above, whose amount_irr repeats the one-month plan's
  // figure.
  db.run("INSERT INTO subscriptions (user_id, starts_at, ends_at) VALUES (2, ?, ?)",
         now - 10 * 86400LL, now + 20 * 86400LL);

  // Favourites and collections for every demo account.
  for (std::int64_t user = 1; user <= static_cast<std::int64_t>(std::size(kAccounts)); ++user) {
    // Each demo account gets the same three favourites, a four-title watchlist and a three-title
    // custom list. Slugs resolve inside SQL, and the custom list's last item has a NULL note.
    for (const char* slug : {"shadows-of-the-city", "sky-whales", "the-tehran-files"}) {
      db.run(
          "INSERT INTO favorites (user_id, title_id, created_at) "
          "SELECT ?, id, ? FROM titles WHERE slug = ?",
          user, now - 86400LL, std::string(slug));
    }
    db.run("INSERT INTO collections (user_id, name, kind) VALUES (?, 'فهرست تماشا', 'watchlist')",
           user);
    // last_insert_id is read right after each collection insert, so the items attach to that
    // collection.
    const auto watchlist = db.last_insert_id();
    int item = 0;
    for (const char* slug : {"iron-horizon", "the-clockmaker", "orbit", "frontier"}) {
      db.run(
          "INSERT INTO collection_items (collection_id, title_id, note, position) "
          "SELECT ?, id, NULL, ? FROM titles WHERE slug = ?",
          watchlist, item++, std::string(slug));
    }
    db.run(
        "INSERT INTO collections (user_id, name, kind) VALUES (?, 'بهترین‌های من', "
        "'custom')",
        user);
    const auto favourites = db.last_insert_id();
    item = 0;
    for (const auto& [slug, note] : std::vector<std::pair<const char*, const char*>>{
             {"winter-sparrow", "برای شب‌های زمستان"},
             {"paper-lanterns", "با بچه‌ها دیدنی است"},
             {"signal", nullptr}}) {
      db.run(
          "INSERT INTO collection_items (collection_id, title_id, note, position) "
          "SELECT ?, id, ?, ? FROM titles WHERE slug = ?",
          favourites, note ? std::optional<std::string>(note) : std::nullopt, item++,
          std::string(slug));
    }
  }

  // Comments: a thread with replies and a spoiler on the first film, enough top-level
  // comments there for two pages, a pending one, and a few on other titles.
  const auto first_film =
      *db.scalar_int("SELECT id FROM titles WHERE slug = 'shadows-of-the-city'");
  const char* bodies[] = {
      "فیلم فوق‌العاده‌ای بود، فضاسازی شب‌های تهران "
      "بی‌نظیر "
      "بود.",
      "بازی‌ها خیلی خوب بود ولی ریتم نیمه‌ی دوم کمی کند "
      "شد.",
      "موسیقی متن را خیلی دوست داشتم.",
      "دوبله‌اش هم عالی است، حتماً ببینید.",
      "پایان فیلم را پیش‌بینی نمی‌کردم!",
  };
  // Each comment comes one hour after the previous one, starting 30 days ago. Approved comments
  // get moderated_at ten minutes after creation; pending ones get NULL.
  std::int64_t created = now - 30 * 86400LL;
  auto add_comment = [&](std::int64_t title, std::int64_t user, std::optional<std::int64_t> parent,
                         const std::string& body, bool spoiler, bool anonymous,
                         const std::string& status) {
    created += 3600;
    db.run(
        "INSERT INTO comments (title_id, user_id, parent_id, body, is_spoiler, is_anonymous, "
        "status, created_at, moderated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        title, user, parent, body, spoiler, anonymous, status, created,
        status == "pending" ? std::nullopt : std::optional<std::int64_t>(created + 600));
    return db.last_insert_id();
  };
  // Older comments first, so the newest page opens with the thread and the spoiler.
  for (int i = 0; i < 21; ++i) {
    // Users 5 to 9 take turns writing these, each with a body from bodies[1..4] followed by (1) to
    // (21); i = 5, 11 and 17 are anonymous. With the thread root and the later spoiler this makes
    // 23 approved top-level comments: 20 on page one and 3 on page two at the default 20 per page.
    add_comment(first_film, 5 + i % 5, std::nullopt,
                std::string(bodies[1 + i % 4]) + " (" + std::to_string(i + 1) + ")", false,
                i % 6 == 5, "approved");
  }
  // The thread root has three approved replies, so its replies_count is 3. One reply, from user 1,
  // is anonymous and another is a spoiler.
  const auto thread = add_comment(first_film, 5, std::nullopt, bodies[0], false, false, "approved");
  add_comment(first_film, 6, thread,
              "کاملاً موافقم، مخصوصاً صحنه‌ی باران.", false, false,
              "approved");
  add_comment(first_film, 1, thread, "من هم همین‌طور فکر می‌کنم.", false,
              true, "approved");
  add_comment(
      first_film, 7, thread,
      "در آخر معلوم می‌شود کارآگاه خودش شاهد ماجرا بوده "
      "است.",
      true, false, "approved");
  // This top-level spoiler is created after the thread, so in newest-first order it opens page
  // one.
  add_comment(
      first_film, 8, std::nullopt,
      "در پایان معلوم می‌شود پرونده به پدر کارآگاه مربوط "
      "است.",
      true, false, "approved");
  // This is the newest comment but pending, so listings and their totals leave it out.
  add_comment(first_film, 9, std::nullopt, "این نظر هنوز بررسی نشده است.", false, false, "pending");
  // Each of these titles gets two top-level comments and one reply to the first of them.
  for (const char* slug : {"the-tehran-files", "sky-whales", "orbit"}) {
    const auto title = *db.scalar_int("SELECT id FROM titles WHERE slug = ?", std::string(slug));
    const auto top = add_comment(title, 6, std::nullopt, bodies[0], false, false, "approved");
    add_comment(title, 7, top, "ممنون از معرفی!", false, false, "approved");
    add_comment(title, 8, std::nullopt, bodies[2], false, false, "approved");
  }

  // Releases of the desktop program: the newest is newer than this build.
  db.run(
      "INSERT INTO releases (version, name, notes, draft, prerelease, published_at) VALUES "
      "('1.0.1', 'نورالوکس ۱.۰.۱', 'رفع چند اشکال کوچک.', 0, 0, ?)",
      now - 60 * 86400LL);
  db.run(
      "INSERT INTO releases (version, name, notes, draft, prerelease, published_at) VALUES "
      "('1.0.2', 'نورالوکس ۱.۰.۲', 'پخش سریع‌تر فایل‌های MKV.', 0, "
      "0, "
      "?)",
      now - 30 * 86400LL);
  // The \n sequences are C++ escapes, so the stored notes contain real line breaks inside the SQL
  // literal.
  db.run(
      "INSERT INTO releases (version, name, notes, draft, prerelease, published_at) VALUES "
      "('1.0.3', 'نورالوکس ۱.۰.۳', "
      "'بهبود پایداری پخش زنده.\nنمایش بهتر "
      "زیرنویس‌ها.\nرفع "
      "اشکال "
      "ورود "
      "در "
      "برخی "
      "سیستم‌ها.', "
      "0, "
      "0, "
      "?)",
      now - 2 * 86400LL);
  // Marked as a prerelease and published a day ago, this is the newest release row.
  db.run(
      "INSERT INTO releases (version, name, notes, draft, prerelease, published_at) VALUES "
      "('1.1.0', 'نورالوکس ۱.۱.۰ (آزمایشی)', 'نسخه‌ی آزمایشی.', 0, "
      "1, "
      "?)",
      now - 86400LL);

  // Nothing above takes effect until this commit, which runs after every insert has gone through.
  transaction.commit();
  return true;
}

}  // namespace noralux::service

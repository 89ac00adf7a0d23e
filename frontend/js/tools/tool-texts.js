// Texts the tools share, in every language of the page.
export const TEXTS = {
  en: {
    "tools.batch_move_confirm": "Move {n} files ({size}) to Trash?",
    "dlc.suggest_title": "Clean-up suggestions for this folder",
    "smart.no_readings": "Health data is not available for this disk: {why}.",
    "smart.why_not_nvme": "it is not an NVMe disk",
    "smart.why_needs_admin": "reading it needs administrator rights",
    "smart.why_unreadable": "the disk did not give its readings"
  },
  de: {
    "tools.batch_move_confirm": "{n} Dateien ({size}) in den Papierkorb verschieben?",
    "dlc.suggest_title": "Aufräumvorschläge für diesen Ordner",
    "smart.no_readings": "Für dieses Laufwerk sind keine Zustandsdaten verfügbar: {why}.",
    "smart.why_not_nvme": "es ist kein NVMe-Laufwerk",
    "smart.why_needs_admin": "zum Auslesen sind Administratorrechte nötig",
    "smart.why_unreadable": "das Laufwerk hat keine Messwerte geliefert"
  },
  fr: {
    "tools.batch_move_confirm": "Déplacer {n} fichiers ({size}) vers la corbeille ?",
    "dlc.suggest_title": "Suggestions de nettoyage pour ce dossier",
    "smart.no_readings": "Les données de santé ne sont pas disponibles pour ce disque : {why}.",
    "smart.why_not_nvme": "ce n'est pas un disque NVMe",
    "smart.why_needs_admin": "sa lecture exige les droits d'administrateur",
    "smart.why_unreadable": "le disque n'a pas fourni ses mesures"
  },
  es: {
    "tools.batch_move_confirm": "¿Mover {n} archivos ({size}) a la papelera?",
    "dlc.suggest_title": "Sugerencias de limpieza para esta carpeta",
    "smart.no_readings": "Los datos de salud no están disponibles para este disco: {why}.",
    "smart.why_not_nvme": "no es un disco NVMe",
    "smart.why_needs_admin": "leerlo requiere derechos de administrador",
    "smart.why_unreadable": "el disco no entregó sus lecturas"
  },
  it: {
    "tools.batch_move_confirm": "Spostare {n} file ({size}) nel cestino?",
    "dlc.suggest_title": "Suggerimenti di pulizia per questa cartella",
    "smart.no_readings": "I dati di salute non sono disponibili per questo disco: {why}.",
    "smart.why_not_nvme": "non è un disco NVMe",
    "smart.why_needs_admin": "leggerlo richiede i diritti di amministratore",
    "smart.why_unreadable": "il disco non ha fornito le sue letture"
  },
  pt: {
    "tools.batch_move_confirm": "Mover {n} arquivos ({size}) para a lixeira?",
    "dlc.suggest_title": "Sugestões de limpeza para esta pasta",
    "smart.no_readings": "Os dados de saúde não estão disponíveis para este disco: {why}.",
    "smart.why_not_nvme": "não é um disco NVMe",
    "smart.why_needs_admin": "lê-lo requer direitos de administrador",
    "smart.why_unreadable": "o disco não forneceu suas leituras"
  },
  nl: {
    "tools.batch_move_confirm": "{n} bestanden ({size}) naar de prullenbak verplaatsen?",
    "dlc.suggest_title": "Opruimsuggesties voor deze map",
    "smart.no_readings": "Gezondheidsgegevens zijn niet beschikbaar voor deze schijf: {why}.",
    "smart.why_not_nvme": "het is geen NVMe-schijf",
    "smart.why_needs_admin": "uitlezen vereist beheerdersrechten",
    "smart.why_unreadable": "de schijf gaf geen meetwaarden"
  },
  pl: {
    "tools.batch_move_confirm": "Przenieść {n} plików ({size}) do kosza?",
    "dlc.suggest_title": "Sugestie porządkowania tego folderu",
    "smart.no_readings": "Dane o stanie tego dysku są niedostępne: {why}.",
    "smart.why_not_nvme": "to nie jest dysk NVMe",
    "smart.why_needs_admin": "odczyt wymaga uprawnień administratora",
    "smart.why_unreadable": "dysk nie podał odczytów"
  },
  sv: {
    "tools.batch_move_confirm": "Flytta {n} filer ({size}) till papperskorgen?",
    "dlc.suggest_title": "Rensningsförslag för den här mappen",
    "smart.no_readings": "Hälsodata är inte tillgängliga för den här disken: {why}.",
    "smart.why_not_nvme": "det är inte en NVMe-disk",
    "smart.why_needs_admin": "att läsa den kräver administratörsrättigheter",
    "smart.why_unreadable": "disken lämnade inga mätvärden"
  },
  da: {
    "tools.batch_move_confirm": "Flyt {n} filer ({size}) til papirkurven?",
    "dlc.suggest_title": "Oprydningsforslag til denne mappe",
    "smart.no_readings": "Helbredsdata er ikke tilgængelige for denne disk: {why}.",
    "smart.why_not_nvme": "det er ikke en NVMe-disk",
    "smart.why_needs_admin": "aflæsning kræver administratorrettigheder",
    "smart.why_unreadable": "disken leverede ingen målinger"
  },
  nb: {
    "tools.batch_move_confirm": "Flytte {n} filer ({size}) til papirkurven?",
    "dlc.suggest_title": "Oppryddingsforslag for denne mappen",
    "smart.no_readings": "Helsedata er ikke tilgjengelig for denne disken: {why}.",
    "smart.why_not_nvme": "det er ikke en NVMe-disk",
    "smart.why_needs_admin": "lesing krever administratorrettigheter",
    "smart.why_unreadable": "disken ga ingen målinger"
  },
  fi: {
    "tools.batch_move_confirm": "Siirretäänkö {n} tiedostoa ({size}) roskakoriin?",
    "dlc.suggest_title": "Siivousehdotuksia tälle kansiolle",
    "smart.no_readings": "Tämän levyn kuntotietoja ei ole saatavilla: {why}.",
    "smart.why_not_nvme": "se ei ole NVMe-levy",
    "smart.why_needs_admin": "lukeminen vaatii ylläpitäjän oikeudet",
    "smart.why_unreadable": "levy ei antanut lukemia"
  },
  cs: {
    "tools.batch_move_confirm": "Přesunout {n} souborů ({size}) do koše?",
    "dlc.suggest_title": "Návrhy úklidu pro tuto složku",
    "smart.no_readings": "Údaje o stavu tohoto disku nejsou k dispozici: {why}.",
    "smart.why_not_nvme": "nejde o disk NVMe",
    "smart.why_needs_admin": "čtení vyžaduje práva správce",
    "smart.why_unreadable": "disk neposkytl své hodnoty"
  },
  ro: {
    "tools.batch_move_confirm": "Mutați {n} fișiere ({size}) în coșul de gunoi?",
    "dlc.suggest_title": "Sugestii de curățare pentru acest dosar",
    "smart.no_readings": "Datele de sănătate nu sunt disponibile pentru acest disc: {why}.",
    "smart.why_not_nvme": "nu este un disc NVMe",
    "smart.why_needs_admin": "citirea necesită drepturi de administrator",
    "smart.why_unreadable": "discul nu și-a furnizat citirile"
  },
  tr: {
    "tools.batch_move_confirm": "{n} dosya ({size}) çöp kutusuna taşınsın mı?",
    "dlc.suggest_title": "Bu klasör için temizlik önerileri",
    "smart.no_readings": "Bu disk için sağlık verisi yok: {why}.",
    "smart.why_not_nvme": "bu bir NVMe diski değil",
    "smart.why_needs_admin": "okumak için yönetici hakları gerekir",
    "smart.why_unreadable": "disk okumalarını vermedi"
  },
  id: {
    "tools.batch_move_confirm": "Pindahkan {n} file ({size}) ke Tempat Sampah?",
    "dlc.suggest_title": "Saran pembersihan untuk folder ini",
    "smart.no_readings": "Data kesehatan tidak tersedia untuk disk ini: {why}.",
    "smart.why_not_nvme": "ini bukan disk NVMe",
    "smart.why_needs_admin": "membacanya memerlukan hak administrator",
    "smart.why_unreadable": "disk tidak memberikan pembacaannya"
  },
  vi: {
    "tools.batch_move_confirm": "Chuyển {n} tệp ({size}) vào Thùng rác?",
    "dlc.suggest_title": "Gợi ý dọn dẹp cho thư mục này",
    "smart.no_readings": "Không có dữ liệu sức khỏe cho ổ đĩa này: {why}.",
    "smart.why_not_nvme": "đây không phải ổ NVMe",
    "smart.why_needs_admin": "cần quyền quản trị để đọc",
    "smart.why_unreadable": "ổ đĩa không trả về số đo"
  },
  ru: {
    "tools.batch_move_confirm": "Переместить {n} файлов ({size}) в корзину?",
    "dlc.suggest_title": "Предложения по очистке этой папки",
    "smart.no_readings": "Данные о состоянии этого диска недоступны: {why}.",
    "smart.why_not_nvme": "это не NVMe-диск",
    "smart.why_needs_admin": "для чтения нужны права администратора",
    "smart.why_unreadable": "диск не отдал свои показания"
  },
  uk: {
    "tools.batch_move_confirm": "Перемістити {n} файлів ({size}) до кошика?",
    "dlc.suggest_title": "Пропозиції з очищення цієї теки",
    "smart.no_readings": "Дані про стан цього диска недоступні: {why}.",
    "smart.why_not_nvme": "це не NVMe-диск",
    "smart.why_needs_admin": "для читання потрібні права адміністратора",
    "smart.why_unreadable": "диск не віддав свої показники"
  },
  ar: {
    "tools.batch_move_confirm": "نقل {n} ملفات ({size}) إلى سلة المهملات؟",
    "dlc.suggest_title": "اقتراحات تنظيف لهذا المجلد",
    "smart.no_readings": "بيانات الحالة غير متاحة لهذا القرص: {why}.",
    "smart.why_not_nvme": "ليس قرص NVMe",
    "smart.why_needs_admin": "قراءته تتطلب صلاحيات المسؤول",
    "smart.why_unreadable": "لم يقدّم القرص قراءاته"
  },
  zh: {
    "tools.batch_move_confirm": "将 {n} 个文件（{size}）移到废纸篓？",
    "dlc.suggest_title": "此文件夹的清理建议",
    "smart.no_readings": "此磁盘没有可用的健康数据：{why}。",
    "smart.why_not_nvme": "它不是 NVMe 磁盘",
    "smart.why_needs_admin": "读取需要管理员权限",
    "smart.why_unreadable": "磁盘未提供读数"
  },
  'zh-tw': {
    "tools.batch_move_confirm": "將 {n} 個檔案（{size}）移到垃圾桶？",
    "dlc.suggest_title": "此資料夾的清理建議",
    "smart.no_readings": "此磁碟沒有可用的健康資料：{why}。",
    "smart.why_not_nvme": "它不是 NVMe 磁碟",
    "smart.why_needs_admin": "讀取需要系統管理員權限",
    "smart.why_unreadable": "磁碟未提供讀數"
  },
  ja: {
    "tools.batch_move_confirm": "{n} 個のファイル（{size}）をゴミ箱に移動しますか？",
    "dlc.suggest_title": "このフォルダーのクリーンアップ候補",
    "smart.no_readings": "このディスクの健康データはありません: {why}。",
    "smart.why_not_nvme": "NVMe ディスクではありません",
    "smart.why_needs_admin": "読み取りには管理者権限が必要です",
    "smart.why_unreadable": "ディスクが測定値を返しませんでした"
  },
  ko: {
    "tools.batch_move_confirm": "{n}개 파일({size})을 휴지통으로 이동할까요?",
    "dlc.suggest_title": "이 폴더의 정리 제안",
    "smart.no_readings": "이 디스크의 상태 데이터를 사용할 수 없습니다: {why}.",
    "smart.why_not_nvme": "NVMe 디스크가 아닙니다",
    "smart.why_needs_admin": "읽으려면 관리자 권한이 필요합니다",
    "smart.why_unreadable": "디스크가 측정값을 주지 않았습니다"
  },
  hi: {
    "tools.batch_move_confirm": "{n} फ़ाइलें ({size}) ट्रैश में ले जाएँ?",
    "dlc.suggest_title": "इस फ़ोल्डर के लिए सफ़ाई सुझाव",
    "smart.no_readings": "इस डिस्क के लिए स्वास्थ्य डेटा उपलब्ध नहीं है: {why}।",
    "smart.why_not_nvme": "यह NVMe डिस्क नहीं है",
    "smart.why_needs_admin": "इसे पढ़ने के लिए व्यवस्थापक अधिकार चाहिए",
    "smart.why_unreadable": "डिस्क ने अपने माप नहीं दिए"
  },
};
